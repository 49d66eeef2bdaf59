/*
 * Holds the learner's course, catalogs and widget, and answers the page's requests as JSON. A
 * change passes through three stages: a prepare method checks the request and returns a step, run
 * applies the step to a freshly loaded state under the repository's lock, and finish publishes the
 * widget's snapshot and builds the new view or throws a Refusal. Reads that need learner data load
 * the state file afresh. Phrases and songs are replaced when a sync outcome is applied, so
 * pointers and rows taken from them must not outlive that. Catalog requests start only after
 * startCatalogSync.
 */
#include "app/LearnerApp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>

#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Regex.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/foundation/Url.h"
#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/quickpractice/QuickPracticeRoute.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LearningCore/songs/SongLyricsMask.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LearningCore/study/AppTheme.h"
#include "LearningCore/study/BackendEndpoint.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/SnapshotBuilder.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppThemeJson.h"
#include "LearningCore/study/detail/DailyLearningActivityJson.h"
#include "LearningCore/study/detail/NextStudyActionJson.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/QuivoWidget.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "WidgetHost/ViewJson.h"
#include "WidgetHost/WidgetCenter.h"
#include "WidgetHost/WidgetHost.h"
#include "WidgetHost/render/ViewDrawing.h"
#include "app/LearnerFolders.h"
#include "app/Autostart.h"
#include "app/RequestRules.h"
#include "cli/ClockTime.h"
#include "cli/ModuleTransport.h"

namespace quivo::app {
namespace {

namespace fs = std::filesystem;
using widgethost::ColorScheme;
using widgethost::WidgetFamily;

constexpr std::string_view widgetKind = lumora::QuivoWidget::kind;
// Bound on the remembered search windows. On reaching it, search drops the window created first,
// so a stream of new page names cannot grow the map without end.
constexpr std::size_t maximumSearchWindows = 256;

// The learner reads these; the detail goes to standard error.
constexpr const char* stateUnreadable = "Không đọc được dữ liệu học.";
// Starts with a space because finish appends it to a complete sentence.
constexpr const char* nothingChanged = " Chưa có gì thay đổi.";

lc::Instant now() { return lc::SystemClock::shared().now(); }

// The state file as the repository reads it, or why it cannot be read.
struct LoadedState {
  // Empty exactly when loading failed. After a successful load both strings are empty, which
  // buildView uses to forget the problem it logged last.
  std::optional<lc::AppState> state;
  std::string problem;  // Vietnamese
  std::string detail;   // English, with the file
};

// Why the state file could not be loaded, for the learner and for the log;
// rethrows what is not a reading problem.
std::pair<std::string, std::string> stateProblem(const std::exception_ptr& error,
                                                 const fs::path& file) {
  // Rethrowing the stored exception lets the handlers pick the text by its type. An exception that
  // matches none of them leaves this function, and callers have to expect that.
  try {
    std::rethrow_exception(error);
  } catch (const lc::LearningError& error) {
    // The library's own text for the refusal (it tells the learner the data
    // is kept), as the tool prints it.
    return {std::string(error.description()), file.string() + ": " + std::string(error.name()) +
                                                  ": " + std::string(error.description())};
  } catch (const lc::json::DecodingError& error) {
    return {std::string(stateUnreadable) + " Tệp dữ liệu bị hỏng.",
            file.string() + ": cannot be decoded: " + error.message()};
  } catch (const std::system_error& error) {
    return {std::string(stateUnreadable) + " Không mở được tệp dữ liệu.",
            file.string() + ": cannot be read: " + error.what()};
  }
}

LoadedState loadState(const fs::path& file) {
  try {
    return {lc::StateRepository(file).load(), {}, {}};
  } catch (...) {
    // Callers get an empty state only for the kinds stateProblem knows; another exception passes
    // through loadState as well.
    auto [problem, detail] = stateProblem(std::current_exception(), file);
    return {std::nullopt, std::move(problem), std::move(detail)};
  }
}

// One line on standard error; request text in it is escaped.
void logDetail(const std::string& detail) {
  // The text is an argument and not the format, so a percent sign in a path or a request is
  // printed as it stands.
  std::fprintf(stderr, "quivo serve: %s\n", escapedForLog(detail).c_str());
}

// Buttons and links of a view, depth first, a node before its children:
// the order in which the painter reports where it drew them.
void collectControls(const widgethost::ViewNode& node,
                     std::vector<const widgethost::ViewNode*>& controls) {
  // The order matters: drawWidget pairs the first node found here with the first area the painter
  // reports, the second with the second, and so on.
  if (node.type == widgethost::ViewType::button || node.type == widgethost::ViewType::link) {
    controls.push_back(&node);
  }
  for (const widgethost::ViewNode& child : node.children) collectControls(child, controls);
}

void collectText(const widgethost::ViewNode& node, std::string& out) {
  // Empty texts are skipped before the space is added, so three nodes "Ôn", "" and "tập" give "Ôn
  // tập" with a single space.
  if (node.type == widgethost::ViewType::text && !node.text.empty()) {
    if (!out.empty()) out += ' ';
    out += node.text;
  }
  for (const widgethost::ViewNode& child : node.children) collectText(child, out);
}

std::string accessibleName(const widgethost::ViewNode& node) {
  // An explicit label wins over the visible text. A control with neither gets an empty name.
  if (!node.style.accessibilityLabel.empty()) return node.style.accessibilityLabel;
  std::string text;
  collectText(node, text);
  return text;
}

// Passes over the session's words that are no longer in the course, so that
// studying can always go on; returns how many.
std::int64_t skipStaleWords(lc::AppState& state,
                            const std::function<bool(std::string_view)>& inCourse) {
  if (!state.session) return 0;
  lc::StudySession& session = *state.session;
  std::int64_t skipped = 0;
  // completed() is asked first because the index relies on the cursor being inside wordIDs. Only
  // missing words at the cursor are passed: with words a, x, y, b, the cursor on x, and x and y
  // gone, the cursor moves from 1 to 3 and the result is 2. A missing word behind a present one
  // stays until the cursor reaches it.
  while (!session.completed() &&
         !inCourse(session.wordIDs[static_cast<std::size_t>(session.cursor)])) {
    ++session.cursor;
    ++skipped;
  }
  return skipped;
}

// A typed answer as it is compared with the blanked word: white space
// trimmed, case and diacritics folded, every apostrophe written '.
std::string comparable(std::string_view text) {
  // Both the typed and the expected word go through this, so "Don’t " and "don't" compare equal.
  std::string out = lc::text::folded(lc::text::trimmed(text), "en");
  for (const std::string_view curly : {"\u2019", "\u2018", "\u02BC", "`"}) {
    // The search goes on at the byte after the replacement, which is one byte long whatever the
    // length of the mark it replaced.
    for (std::size_t at = out.find(curly); at != std::string::npos; at = out.find(curly, at + 1)) {
      out.replace(at, curly.size(), "'");
    }
  }
  return out;
}

// The library's mask of `song` split into kept text and blanks, each blank
// with the word it hides (`answers`, in reading order). The masked lines
// are the library's; the words come from its word pattern over the lines as
// sung, each kept word standing where the masked line has it.
MaskAnswer splitMask(const lc::Song& song, std::int64_t percent, std::int64_t seed,
                     std::vector<std::string>& answers) {
  // Compiled at the first call and shared by later ones.
  static const lc::Regex words(lc::SongLyricsMask::wordPattern);
  // checkMask rebuilds the mask instead of remembering it, so the same song, percent and seed must
  // give the same lines each time.
  const auto masked = lc::SongLyricsMask::lines(song, percent, static_cast<std::uint64_t>(seed));
  MaskAnswer answer{.percent = percent, .seed = seed, .blanks = 0, .lines = {}};
  for (const lc::SongCue& cue : song.lyrics) {
    const auto found = masked.find(cue.id);
    // A cue without a masked line is left out of the answer altogether.
    if (found == masked.end()) continue;
    const std::string& text = cue.textEn;
    const std::string& shown = found->second;
    MaskLine line{.cueId = cue.id, .parts = {}};
    std::string kept;
    std::size_t copied = 0;    // in text
    std::ptrdiff_t shift = 0;  // shown's offset minus text's
    for (const lc::TextRange& range : words.findAll(text)) {
      const std::string_view word(text.data() + range.start, range.end - range.start);
      const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.start) + shift);
      // A word still readable at its shifted place was kept. It is not copied yet; it joins the
      // kept text when the next blank or the end of the line is reached.
      if (shown.compare(at, word.size(), word) == 0) continue;
      // Takes everything since the last blank, with its spaces and punctuation. Nothing is there
      // when the line opens with a blank, and then no empty part is added.
      kept.append(text, copied, range.start - copied);
      if (!kept.empty()) line.parts.push_back({.text = std::move(kept), .blank = std::nullopt});
      // A moved-from string has an unspecified value, so it is cleared before it is filled again.
      kept.clear();
      // Blanks are numbered through the whole song and not per line. The number is the index in
      // `answers`, and checkMask compares the submitted answers in the same order.
      line.parts.push_back({.text = {}, .blank = static_cast<std::int64_t>(answers.size())});
      answers.emplace_back(word);
      copied = range.end;
      shift += static_cast<std::ptrdiff_t>(lc::SongLyricsMask::blankMarker.size()) -
               static_cast<std::ptrdiff_t>(word.size());
    }
    // The rest after the last blank, or the whole line when nothing in it was hidden.
    kept.append(text, copied);
    if (!kept.empty()) line.parts.push_back({.text = std::move(kept), .blank = std::nullopt});
    answer.lines.push_back(std::move(line));
  }
  answer.blanks = static_cast<std::int64_t>(answers.size());
  return answer;
}

// The endpoint the catalogs come from: the learner's backendURL, moved off
// the obsolete development addresses.
std::string endpointOf(const lc::StudySettings& settings) {
  // Startup and followEndpoint both derive the address here, so the comparison with endpoint_ is
  // between migrated forms.
  return lc::BackendEndpoint::migrated(settings.backendURL);
}

// A backend address as the learner typed it, ready to store: white space
// and trailing slashes dropped, the obsolete development addresses moved;
// nothing unless it is an absolute http or https address of a host, with
// neither query nor fragment nor user.
std::optional<std::string> backendAddress(std::string_view typed) {
  // Trimming comes before the migration, so that the migration sees the address without the
  // learner's stray spaces and slashes.
  std::string value(lc::text::trimmed(typed));
  while (!value.empty() && value.back() == '/') value.pop_back();
  value = lc::BackendEndpoint::migrated(value);
  const auto parts = lc::parseUrl(value);
  if (!parts || !parts->scheme || !parts->host || parts->host->empty() || parts->query ||
      parts->fragment || parts->user) {
    return std::nullopt;
  }
  // The scheme is compared in lower case, so "HTTPS" is accepted, but the value returned keeps the
  // learner's spelling.
  std::string scheme = *parts->scheme;
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return value;
}

// When the catalog was last synced, for the learner.
template <class Document>
std::string syncedText(const ShownCatalog<Document>& shown, lc::Instant at,
                       const lc::Calendar& zone) {
  if (shown.syncedAt) {
    const lc::Instant synced = *shown.syncedAt;
    // Counts calendar days, not spans of 24 hours: a sync at 23:50 is "yesterday" ten minutes
    // later. The added half day rounds to the nearest whole day, so a day of 23 hours at a clock
    // change still counts as one: (82800 + 43200) / 86400 is 1.46, cut to 1.
    const auto days = static_cast<long long>(
        (zone.dayInterval(at).start - zone.dayInterval(synced).start + 43200) / 86400);
    // Zero and below read as today, which also covers a sync time that lies ahead of the present
    // clock.
    const std::string day = days <= 0   ? "hôm nay"
                            : days == 1 ? "hôm qua"
                                        : std::to_string(days) + " ngày trước";
    return "Đồng bộ lần cuối lúc " + clockTime(synced, zone) + " " + day + ".";
  }
  if (shown.source == "sample") return "Chưa đồng bộ; đang dùng danh mục mẫu.";
  return "Đang dùng bản đã lưu trên máy.";
}

template <class Document>
std::optional<std::string> syncProblem(const ShownCatalog<Document>& shown) {
  // A failed refresh still leaves a catalog on show, so the text names which one the learner is
  // looking at.
  if (!shown.failed) return std::nullopt;
  return std::string("Không cập nhật được danh mục từ máy chủ; ") +
         (shown.source == "sample" ? "đang dùng danh mục mẫu." : "đang dùng bản đã lưu.");
}

}  // namespace

LearnerApp::LearnerApp(AppFiles files, std::optional<lc::Calendar> calendar, bool offline)
    : files_(std::move(files)), calendar_(std::move(calendar)) {
  // The course is read once here. words_ is not reloaded later in this code, which lets wordIndex_
  // and levels_ be derived from it a single time.
  lc::ContentBundle bundle = lc::ContentBundle::load(lc::readFile(files_.content));
  words_ = std::move(bundle.words);
  sentences_ = std::move(bundle.sentences);
  topics_ = std::move(bundle.topics);
  for (const lc::Word& word : words_) {
    // Keeps each level once: words of levels B1, A1, B1 leave A1, B1 after the sort.
    // prepareSettings accepts these levels alone, and buildView offers them as choices.
    if (std::find(levels_.begin(), levels_.end(), word.level) == levels_.end()) {
      levels_.push_back(word.level);
    }
  }
  std::sort(levels_.begin(), levels_.end());
  wordIndex_ = std::make_unique<lc::VocabularySearchIndex>(words_);
  // A state that cannot be loaded now is an error before anything listens.
  const lc::AppState state = lc::StateRepository(files_.state).load();
  sync_ = std::make_unique<CatalogSync>(
      CatalogFiles::in(files_.state.parent_path()),
      lc::PhraseCatalog::load(lc::readFile(files_.phrases)),
      lc::SongCatalog::decode(lc::readFile(files_.songs)).validated(), offline, moduleTransport());
  // The state has to be loaded first, since the address comes from its settings, and endpoint_ has
  // to be set before the catalogs for it are opened.
  endpoint_ = endpointOf(state.settings);
  // Fills the phrases and songs from what open returns, so pages can be answered before a server
  // has been asked.
  applyCatalogs(sync_->open(endpoint_));

  // The widget gets the app's own container folder and calendar, and gets them before the host
  // launches it below. publish writes its snapshot to that same folder.
  lumora::ExtensionServices::install({
      .containerDirectory = files_.container,
      .clock = nullptr,
      .calendar = calendar_,
  });
  host_ = std::make_unique<widgethost::WidgetHost>();
  host_->launch(&lumora::QuivoWidget::main);
}

// The sync's callbacks hold `this`, so it is stopped before the members they use are destroyed.
LearnerApp::~LearnerApp() { stopCatalogSync(); }

void LearnerApp::applyCatalogs(const SyncOutcome& outcome) {
  // A changed flag promises that the outcome carries the catalog, which is dereferenced without a
  // further test.
  if (outcome.phrasesChanged) {
    phrases_ = *outcome.phrases.catalog;
    // An index built along with the outcome is shared as it is; otherwise it is built here, on the
    // calling thread. It has to change together with phrases_, or search would go on finding the
    // old phrases.
    phraseIndex_ = outcome.phraseIndex ? outcome.phraseIndex
                                       : std::make_shared<const lc::PhraseSearchIndex>(phrases_);
    // Rises with each replaced catalog and is sent in the sync view, so that a page can tell
    // whether the list it holds is still current.
    ++phraseRevision_;
  }
  if (outcome.songsChanged) {
    songs_ = *outcome.songs.catalog;
    ++songRevision_;
  }
  // Only where they came from is kept here; the catalogs are above.
  phraseSource_ = outcome.phrases;
  // Source, sync time and failure are taken over even when the catalog did not change, so a failed
  // refresh shows up in the status text. Dropping the document avoids holding it twice.
  phraseSource_.catalog.reset();
  songSource_ = outcome.songs;
  songSource_.catalog.reset();
}

// Both callbacks are kept until the sync is stopped, so whatever they capture must live that long.
void LearnerApp::startCatalogSync(CatalogSync::Post post, std::function<void()> changed) {
  catalogsChanged_ = std::move(changed);
  sync_->start(std::move(post), [this](const SyncOutcome& outcome) {
    // An outcome for an endpoint the learner has left since is not shown.
    if (outcome.endpoint == endpoint_) applyCatalogs(outcome);
    // Called for a dropped outcome too.
    if (catalogsChanged_) catalogsChanged_();
  });
  // From here on refreshCatalogs and followEndpoint send requests; before it they leave the sync
  // alone.
  syncStarted_ = true;
  // What is on disk is shown already; the server is asked in the background.
  sync_->request(endpoint_, true, false);
}

// After this a refresh is answered at once with the present view, and a new backend address is no
// longer followed.
void LearnerApp::stopCatalogSync() {
  if (sync_) sync_->stop();
  syncStarted_ = false;
}

// Answers through `done` in one of three ways: at once with the present view when no sync runs, at
// once with a notice when a forced refresh meets offline mode, and otherwise when the request has
// finished. A caller that needs no answer may pass an empty function.
void LearnerApp::refreshCatalogs(bool force, std::function<void(std::string)> done) {
  if (!syncStarted_) {
    if (done) done(view());
    return;
  }
  if (sync_->offline() && force) {
    AppView answer = buildView();
    answer.notice = "Quivo đang chạy ngoại tuyến nên chưa cập nhật được danh mục.";
    if (done) done(lc::json::encode(answer));
    return;
  }
  std::function<void()> finished;
  // Worked out before `done` is moved into the closure below, after which testing it would say
  // nothing reliable.
  const bool quiet = !force && !done;
  // The view is built when the refresh ends and not now, so that it can show what the refresh
  // brought.
  if (done) finished = [this, done = std::move(done)] { done(view()); };
  sync_->request(endpoint_, true, force, std::move(finished), quiet);
}

void LearnerApp::followEndpoint(const lc::StudySettings& settings) {
  const std::string endpoint = endpointOf(settings);
  // buildView comes here for each view, so the comparison is what keeps every page load from
  // starting a request. Before the sync has started endpoint_ is left as it was, so the first view
  // afterwards still notices the difference.
  if (endpoint == endpoint_ || !syncStarted_) return;
  // The other endpoint's catalogs are not this one's: the loaders switch,
  // and what is on disk for this one is shown until its refresh is done.
  endpoint_ = endpoint;
  // endpoint_ is already the new address at this point; the callback in startCatalogSync drops
  // outcomes whose address differs from it.
  sync_->request(endpoint_, true, false);
}

SyncView LearnerApp::syncView(lc::Instant at, const lc::Calendar& zone) const {
  // The counts come from the live catalogs, the rest from the stripped copies beside them.
  // applyCatalogs updates both in one go, so the two agree here.
  return SyncView{
      .endpoint = endpoint_,
      .offline = sync_->offline(),
      .refreshing = sync_->busy(),
      .phrases = {.source = phraseSource_.source,
                  .items = static_cast<std::int64_t>(phrases_.phrases.size()),
                  .syncedAt = phraseSource_.syncedAt
                                  ? std::optional(lc::toIso8601(*phraseSource_.syncedAt))
                                  : std::nullopt,
                  .status = syncedText(phraseSource_, at, zone),
                  .problem = syncProblem(phraseSource_),
                  .revision = phraseRevision_},
      .songs = {.source = songSource_.source,
                .items = static_cast<std::int64_t>(songs_.songs.size()),
                .syncedAt = songSource_.syncedAt
                                ? std::optional(lc::toIso8601(*songSource_.syncedAt))
                                : std::nullopt,
                .status = syncedText(songSource_, at, zone),
                .problem = syncProblem(songSource_),
                .revision = songRevision_},
  };
}

std::optional<std::string> LearnerApp::phrase(std::string_view id) const {
  const auto found = std::find_if(phrases_.phrases.begin(), phrases_.phrases.end(),
                                  [&](const lc::Phrase& phrase) { return phrase.id == id; });
  if (found == phrases_.phrases.end()) return std::nullopt;
  PhraseAnswer answer{
      .phrase = *found, .topicTitle = {}, .reelURL = found->reelURL(), .bookmarked = false};
  // A phrase whose topic is not in the catalog is still answered, with an empty title.
  for (const lc::PhraseTopic& topic : phrases_.topics) {
    if (topic.id == found->topicID) {
      answer.topicTitle = topic.titleVi;
      break;
    }
  }
  const LoadedState loaded = loadState(files_.state);
  // An unreadable state does not fail the lookup: the phrase is shown as not bookmarked.
  if (loaded.state) answer.bookmarked = loaded.state->phraseBookmarks.contains(found->id);
  return lc::json::encode(answer);
}

lc::Calendar LearnerApp::calendar() const {
  // Without a fixed calendar the current one is asked for at each call and not kept. Callers take
  // it once and pass it on, so that one answer does not mix two.
  return calendar_ ? *calendar_ : lc::Calendar::current();
}

bool LearnerApp::inCourse(std::string_view wordID) const {
  return std::any_of(words_.begin(), words_.end(),
                     [&](const lc::Word& word) { return word.id == wordID; });
}

// Null until drawWidget has drawn a picture of that name. A later drawWidget overwrites the entry
// in place, so the pointer should not be kept across a view.
const WidgetPicture* LearnerApp::picture(std::string_view name) const {
  const auto found = pictures_.find(name);
  return found == pictures_.end() ? nullptr : &found->second;
}

std::optional<std::string> LearnerApp::word(std::string_view id) const {
  const auto found = std::find_if(words_.begin(), words_.end(),
                                  [&](const lc::Word& word) { return word.id == id; });
  if (found == words_.end()) return std::nullopt;
  WordAnswer answer{.word = *found, .bookmarked = false, .progress = std::nullopt};
  const LoadedState loaded = loadState(files_.state);
  if (loaded.state) {
    answer.bookmarked = loaded.state->bookmarks.contains(found->id);
    // A word without a record has not been studied, and its standing stays empty, as it does when
    // the state cannot be read.
    if (const auto record = loaded.state->progress.find(found->id);
        record != loaded.state->progress.end()) {
      const lc::Instant at = now();
      const lc::WordProgress& progress = record->second;
      // A record due exactly now counts as due. One due in 20 seconds does not, although `after`
      // already reads "bây giờ", because delayText uses that text for anything under 30 seconds.
      answer.progress = WordStanding{.stage = progress.stage,
                                     .streak = progress.streak,
                                     .mastered = progress.isMastered(),
                                     .due = progress.dueAt <= at,
                                     .dueAt = lc::toIso8601(progress.dueAt),
                                     .after = delayText(progress.dueAt - at)};
    }
  }
  return lc::json::encode(answer);
}

// Builds the widget's snapshot from `state` and hands it to the shared store. Failures derived
// from std::exception become a false result and are not thrown, because finish calls this after
// the learner's data has been saved and must not report that change as lost.
bool LearnerApp::publish(const lc::AppState& state) {
  try {
    const lumora::QuickPracticeSharedStore store(files_.container);
    const lumora::PublishOutcome outcome =
        lumora::publishAndReload(store, lc::buildQuickPracticeSnapshot(state, words_, now()));
    // After a failed publish the widget may still show what it had: reload
    // even when this publish found the stored snapshot current.
    if (!outcome.wrote && publishFailed_) {
      widgethost::WidgetCenter::shared().reloadTimelines(widgetKind);
    }
    publishFailed_ = false;
    return true;
  } catch (const std::exception& error) {
    // The state is saved; the widget catches up on the next change.
    logDetail(std::string("cannot publish the widget's snapshot: ") + error.what());
    publishFailed_ = true;
    return false;
  }
}

bool LearnerApp::publishFromStoredState() {
  const LoadedState loaded = loadState(files_.state);
  // With an unreadable state there is nothing to publish, and that is not reported as a failed
  // publish.
  return !loaded.state || publish(*loaded.state);
}

void LearnerApp::containerChanged() {
  // drawWidget compares the reload count with the one kept beside each timeline, so the request
  // takes effect when the next view is drawn.
  widgethost::WidgetCenter::shared().reloadTimelines(widgetKind);
}

PreparedChange LearnerApp::prepareStartSession() {
  const lc::Calendar zone = calendar();
  // The calendar is fixed when the change is prepared, but now() is read when the step runs, which
  // may be later if the lock had to be waited for. Stale words are passed first so that
  // startSession finds the session's cursor already beyond them. The step asks for a save without
  // testing what startSession did.
  return {[this, zone](lc::AppState& state) {
    (void)skipStaleWords(state, [this](std::string_view id) { return inCourse(id); });
    state.startSession(words_, now(), zone);
    return true;
  }};
}

PreparedChange LearnerApp::prepareReview(const ReviewRequest& request) {
  // Rating and word are checked before the lock is asked for, so a bad request never waits for its
  // turn.
  const auto rating = lc::ratingFromRawValue(request.rating);
  if (!rating) throw Refusal(400, "Mức đánh giá không hợp lệ.", "unknown rating " + request.rating);
  if (!inCourse(request.wordID)) {
    throw Refusal(400, "Từ này không có trong khóa học.", "no word \"" + request.wordID + "\"");
  }
  const lc::Calendar zone = calendar();
  return {[this, zone, request, rating = *rating](lc::AppState& state) {
    // buildView shows the card after passing stale words, so the stored cursor has to be moved the
    // same way before the review is matched with the session.
    const bool skipped =
        skipStaleWords(state, [this](std::string_view id) { return inCourse(id); }) > 0;
    // The review stands first so that it runs in either case. If it changes nothing, a cursor
    // moved past stale words is still worth saving.
    return state.review(request.wordID, rating, request.sessionID, now(), zone) || skipped;
  }};
}

PreparedChange LearnerApp::prepareSettings(const SettingsRequest& request) {
  // A field missing from the request is neither checked nor changed; this holds for the settings
  // below as well.
  if (request.dailyGoal && std::find(lc::allowedDailyGoals.begin(), lc::allowedDailyGoals.end(),
                                     *request.dailyGoal) == lc::allowedDailyGoals.end()) {
    throw Refusal(400, "Mục tiêu mỗi ngày phải là 5, 10 hoặc 15 từ.", "bad daily goal");
  }
  if (request.level && std::find(levels_.begin(), levels_.end(), *request.level) == levels_.end()) {
    throw Refusal(400, "Khóa học không có trình độ này.", "no level " + *request.level);
  }
  std::optional<std::string> backend;
  if (request.backendURL) {
    // The cleaned address is kept for the step, which stores it in place of the text the learner
    // typed.
    backend = backendAddress(*request.backendURL);
    if (!backend) {
      throw Refusal(400,
                    "Địa chỉ máy chủ không hợp lệ. Hãy nhập địa chỉ đầy đủ, bắt đầu bằng "
                    "http:// hoặc https://.",
                    "bad backend address " + *request.backendURL);
    }
  }
  if ((request.reminderHour && (*request.reminderHour < 0 || *request.reminderHour > 23)) ||
      (request.reminderMinute && (*request.reminderMinute < 0 || *request.reminderMinute > 59))) {
    throw Refusal(400, "Giờ nhắc học không hợp lệ.", "bad reminder time");
  }
  std::optional<lc::AppTheme> theme;
  if (request.theme) {
    // Parsed here and captured by the step, so an unknown theme is refused before anything is
    // written.
    theme = lc::appThemeFromRawValue(*request.theme);
    if (!theme) throw Refusal(400, "Không có giao diện này.", "no theme " + *request.theme);
  }
  if ((request.reminderHour && (*request.reminderHour < 0 || *request.reminderHour > 23)) ||
      (request.reminderMinute && (*request.reminderMinute < 0 || *request.reminderMinute > 59))) {
    throw Refusal(400, "Giờ nhắc không hợp lệ.", "reminder time out of range");
  }
  // Stands after the other checks, so a request refused for one of them has not touched the
  // autostart entry.
  if (request.widgetAtLogin) {
    // The autostart entry is the desktop's, not the learner state's: it is
    // written (or removed) now, whatever the state change does.
    try {
      setWidgetStartsAtLogin(*request.widgetAtLogin, files_.container, files_.state);
    } catch (const std::exception& error) {
      throw Refusal(500, "Chưa lưu được cài đặt khởi động cùng máy.", error.what());
    }
  }
  return {[request, theme, backend](lc::AppState& state) {
    lc::StudySettings& settings = state.settings;
    // The copy lets the step compare the result as a whole. A request that sets a daily goal of 10
    // where it is already 10 returns false, so nothing is saved and finish simply answers with the
    // view.
    const lc::StudySettings before = settings;
    if (request.level) settings.level = *request.level;
    if (request.dailyGoal) settings.dailyGoal = *request.dailyGoal;
    if (theme) settings.theme = *theme;
    if (request.autoSpeak) settings.autoSpeak = *request.autoSpeak;
    if (request.slowSpeech) settings.slowSpeech = *request.slowSpeech;
    if (backend) settings.backendURL = *backend;
    if (request.onboardingDone) settings.onboardingDone = *request.onboardingDone;
    if (request.reminderEnabled) settings.reminderEnabled = *request.reminderEnabled;
    if (request.reminderHour) settings.reminderHour = *request.reminderHour;
    if (request.reminderMinute) settings.reminderMinute = *request.reminderMinute;
    return settings != before;
  }};
}

PreparedChange LearnerApp::prepareBookmark(const BookmarkRequest& request) {
  // The kind picks one of the two bookmark sets here, and the step then works on either set in the
  // same way.
  std::set<std::string> lc::AppState::*member = nullptr;
  if (request.kind == "word") {
    if (!inCourse(request.id)) {
      throw Refusal(400, "Từ này không có trong khóa học.", "no word \"" + request.id + "\"");
    }
    member = &lc::AppState::bookmarks;
  } else if (request.kind == "phrase") {
    if (std::none_of(phrases_.phrases.begin(), phrases_.phrases.end(),
                     [&](const lc::Phrase& phrase) { return phrase.id == request.id; })) {
      throw Refusal(400, "Mẫu câu này không có trong thư viện.",
                    "no phrase \"" + request.id + "\"");
    }
    member = &lc::AppState::phraseBookmarks;
  } else {
    throw Refusal(400, "Yêu cầu không hợp lệ.", "kind must be word or phrase");
  }
  return {[request, member](lc::AppState& state) {
    std::set<std::string>& marks = state.*member;
    // `on` is the wanted state and not a toggle, so a repeated request does no harm: insert and
    // erase report whether the set changed, and an unchanged set is not saved.
    return request.on ? marks.insert(request.id).second : marks.erase(request.id) > 0;
  }};
}

// The result points into songs_ and is void once applyCatalogs replaces the songs. A prepared step
// runs later, so it has to hold copies.
const lc::Song* LearnerApp::findSong(std::string_view id) const {
  for (const lc::Song& song : songs_.songs) {
    if (song.id == id) return &song;
  }
  return nullptr;
}

bool LearnerApp::hasSong(std::string_view id) const { return findSong(id) != nullptr; }

namespace {

const AudioType* audioType(std::string_view extension) {
  for (const AudioType& type : audioTypes) {
    if (type.extension == extension) return &type;
  }
  return nullptr;
}

// The extension an audio file of audioTypes has, from its first bytes: an
// MP3 (an ID3 tag or an MPEG audio frame), an MP4 container (ftyp), an Ogg
// stream (Opus when its first page holds OpusHead) or a RIFF WAVE file.
std::optional<std::string_view> sniffAudio(std::string_view bytes) {
  // Tests the length first, so a file too short for a mark simply does not match it.
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
  };
  if (at(0, "ID3")) return "mp3";
  if (bytes.size() >= 4) {
    // The unsigned casts keep bytes above 7F from turning negative. For example FF FB 90 passes:
    // FB has its top three bits set and layer bits 01, and 90 has bitrate index 9 and sample rate
    // index 0. FF F1, the start of an ADTS stream, has layer bits 00 and fails.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    // Frame sync, a layer (not ADTS's 00), a bitrate index not 1111 and a
    // sample rate index not 11.
    if (b0 == 0xFF && (b1 & 0xE0) == 0xE0 && (b1 & 0x06) != 0 && (b2 & 0xF0) != 0xF0 &&
        (b2 & 0x0C) != 0x0C) {
      return "mp3";
    }
  }
  // An MP4 file opens with a box: four bytes of size, then the type "ftyp". Its video and audio
  // variants are not told apart here, and both are stored as m4a.
  if (at(4, "ftyp")) return "m4a";
  // An Ogg page header takes 27 bytes and one more for a segment table of a single entry, so the
  // first packet of an Opus stream begins at byte 28.
  if (at(0, "OggS")) return at(28, "OpusHead") ? "opus" : "ogg";
  // The four bytes between the two marks hold the size of the RIFF chunk.
  if (at(0, "RIFF") && at(8, "WAVE")) return "wav";
  return std::nullopt;
}

// A name the app draws for a learner's file: 32 lower-case hex digits, a
// dot and an extension of audioTypes. A stored name of any other form is
// not the app's and is never opened.
bool isDrawnAudioName(std::string_view name) {
  // find gives the first dot, so the 32 characters before it hold none, and a name without a dot
  // fails as well. What follows must equal a listed extension exactly, which leaves no room for a
  // slash or a second suffix.
  const std::size_t dot = name.find('.');
  if (dot != 32 || audioType(name.substr(dot + 1)) == nullptr) return false;
  return std::all_of(name.begin(), name.begin() + 32,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string drawAudioName(std::string_view extension) {
  std::string name;
  // A UUID is written with 36 characters, four of them hyphens. Dropping those leaves the 32
  // digits isDrawnAudioName asks for, and the lower case is needed for the same test.
  for (const char c : lc::makeUuidString()) {
    if (c != '-') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name + "." + std::string(extension);
}

}  // namespace

// Lies beside the state file, whose localMediaFiles holds bare file names that are resolved
// against this folder.
fs::path LearnerApp::songAudioDirectory() const {
  return files_.state.parent_path() / "song-audio";
}

std::optional<AudioFile> LearnerApp::audio(std::string_view songID) const {
  const LoadedState loaded = loadState(files_.state);
  // With an unreadable state no learner files are known, and only the media folder is searched.
  return audio(songID, loaded.state ? &loaded.state->songLearning.localMediaFiles : nullptr);
}

// Finds a song's audio in two places: first the learner's own file named in `added`, then a file
// in the media folder named after the song's id. `added` may be null. Passing it in lets songList
// ask for many songs with a single load of the state.
std::optional<AudioFile> LearnerApp::audio(std::string_view songID,
                                           const std::map<std::string, std::string>* added) const {
  if (findSong(songID) == nullptr) return std::nullopt;
  std::error_code error;
  if (added != nullptr) {
    const auto found = added->find(std::string(songID));
    if (found != added->end() && isDrawnAudioName(found->second)) {
      const fs::path file = songAudioDirectory() / found->second;
      // The overload with an error code does not throw. A learner's file that has been deleted
      // counts as absent, and the search goes on in the media folder.
      if (fs::is_regular_file(file, error)) {
        // extension() keeps its dot, which substr drops: ".mp3" becomes "mp3". The type cannot be
        // null here, because isDrawnAudioName has already found it in the table.
        return AudioFile{
            file, audioType(fs::path(found->second).extension().string().substr(1))->mediaType};
      }
    }
  }
  if (files_.media.empty()) return std::nullopt;
  // When the folder holds a song in several formats, the order of audioTypes decides which one is
  // used.
  for (const AudioType& type : audioTypes) {
    const fs::path file = files_.media / (std::string(songID) + "." + std::string(type.extension));
    if (fs::is_regular_file(file, error)) return AudioFile{file, type.mediaType};
  }
  return std::nullopt;
}

PreparedChange LearnerApp::prepareSongAudio(std::string_view songID, std::string bytes) {
  if (findSong(songID) == nullptr) {
    throw Refusal(404, "Bài hát này không có trong danh sách.", "no song " + std::string(songID));
  }
  if (bytes.size() > maximumAudioBytes) {
    throw Refusal(
        413, "Tệp âm thanh quá lớn (tối đa " + std::to_string(maximumAudioBytes >> 20) + " MB).",
        "audio of " + std::to_string(bytes.size()) + " bytes");
  }
  // The kind is told from the content; the prepare step is given no file name to go by.
  const auto extension = sniffAudio(bytes);
  if (!extension) {
    throw Refusal(415, "Tệp này không phải âm thanh Quivo mở được (mp3, m4a, mp4, ogg, opus, wav).",
                  "not an audio file of a known kind");
  }
  const std::string name = drawAudioName(*extension);
  const fs::path directory = songAudioDirectory();
  const fs::path file = directory / name;
  // The step and the clean-up are separate closures, so the name of the replaced file travels
  // between them in shared storage. It stays empty for a song that had no file of the learner's.
  auto previous = std::make_shared<std::optional<std::string>>();
  // Shared so that copying the prepared change does not copy the audio itself.
  auto stored = std::make_shared<const std::string>(std::move(bytes));
  // The file is written in the change's turn, so that a change that never
  // gets one (the lock held elsewhere, the server stopping) leaves nothing;
  // after a turn that saved nothing it is removed again.
  return {[id = std::string(songID), name, previous, directory, file, stored](lc::AppState& state) {
            // Asked while run holds the state's lock, so uploads going through run measure the
            // folder one after another and not at the same moment.
            if (!hasRoomFor(directory, stored->size(), songAudioBound)) {
              throw Refusal(507,
                            "Đã có quá nhiều tệp âm thanh bài hát (tối đa " +
                                std::to_string(songAudioBound.files) + " tệp, " +
                                std::to_string(songAudioBound.bytes >> 20) +
                                " MB). Chưa có gì thay đổi.",
                            directory.string() + " is full");
            }
            try {
              // The folder and the file come before the state entry, so a failed write leaves the
              // state without a name that leads nowhere. The Refusal reaches finish through the
              // outcome and keeps its status there.
              makePrivateFolder(directory);
              lc::writeFileAtomically(file, *stored);
            } catch (const std::exception& error) {
              throw Refusal(507,
                            "Không lưu được tệp âm thanh (ổ đĩa đầy hoặc thư mục không ghi được).",
                            file.string() + ": " + error.what(), true);
            }
            auto& files = state.songLearning.localMediaFiles;
            // The old name has to be noted before the next line overwrites it.
            if (const auto found = files.find(id); found != files.end()) *previous = found->second;
            files[id] = name;
            return true;
          },
          [file, directory, name, previous](bool saved) {
            // The replaced file goes only after the state naming the new one is saved; removing it
            // earlier would leave the stored state pointing at a missing file if the save failed.
            // The old name comes from the state file, so it is checked before a path is built from
            // it. Removing a file that was never written is harmless, as the error is ignored.
            std::error_code ignored;
            if (!saved) {
              fs::remove(file, ignored);
            } else if (*previous && **previous != name && isDrawnAudioName(**previous)) {
              fs::remove(directory / **previous, ignored);
            }
          }};
}

std::string LearnerApp::songList() const {
  // Loaded once for the whole list and reused for the insight counts and the audio lookups. If it
  // cannot be read, the songs are still listed, with no saved insights.
  const LoadedState loaded = loadState(files_.state);
  SongListAnswer answer;
  for (const lc::Song& song : songs_.songs) {
    std::int64_t saved = 0;
    if (loaded.state) {
      for (const lc::SavedSongInsight& insight : loaded.state->songLearning.savedInsights) {
        // Saved ids start with the song's id and a colon, and the colon keeps song "a" from
        // counting the insights of "ab".
        if (insight.id.starts_with(song.id + ":")) ++saved;
      }
    }
    answer.songs.push_back(
        {.id = song.id,
         .title = song.title,
         .artist = song.artist,
         .durationMs = song.durationMs,
         .insights = static_cast<std::int64_t>(song.insights.size()),
         .savedInsights = saved,
         .hasAudio =
             audio(song.id, loaded.state ? &loaded.state->songLearning.localMediaFiles : nullptr)
                 .has_value()});
  }
  return lc::json::encode(answer);
}

std::optional<std::string> LearnerApp::song(std::string_view id) const {
  const lc::Song* song = findSong(id);
  if (song == nullptr) return std::nullopt;
  SongAnswer answer{.song = *song, .audio = std::nullopt, .cues = {}, .savedInsights = {}};
  if (audio(id)) answer.audio = "/media/" + song->id;
  // activeCue changes only where a line starts or ends: asked at each such
  // instant, it gives the whole table.
  std::set<std::int64_t> edges{0, song->durationMs};
  for (const lc::SongCue& cue : song->lyrics) {
    edges.insert(cue.startMs);
    edges.insert(cue.endMs);
  }
  // Each pair of neighbouring edges is one span. A line from 1000 to 3000 in a song of 5000 ms
  // gives the edges 0, 1000, 3000, 5000 and so three spans to ask about. The set holds at least 0,
  // so std::next is valid, and a song of length 0 without lyrics gives no span.
  for (auto edge = edges.begin(); std::next(edge) != edges.end(); ++edge) {
    const lc::SongCue* active = song->activeCue(*edge);
    std::optional<std::string> cueId;
    if (active != nullptr) cueId = active->id;
    // Neighbouring spans with the same line, or both without one, are joined, so the table has a
    // row only where the shown line changes.
    if (!answer.cues.empty() && answer.cues.back().cueId == cueId) {
      answer.cues.back().toMs = *std::next(edge);
    } else {
      answer.cues.push_back({.fromMs = *edge, .toMs = *std::next(edge), .cueId = cueId});
    }
  }
  const LoadedState loaded = loadState(files_.state);
  if (loaded.state) {
    for (const lc::SavedSongInsight& saved : loaded.state->songLearning.savedInsights) {
      // The page gets the insight's own id, without the song prefix that the saved id carries.
      if (saved.id.starts_with(song->id + ":")) answer.savedInsights.push_back(saved.insight.id);
    }
  }
  return lc::json::encode(answer);
}

std::optional<std::string> LearnerApp::mask(std::string_view id, std::int64_t percent,
                                            std::int64_t seed) const {
  const lc::Song* song = findSong(id);
  if (song == nullptr) return std::nullopt;
  // Collected because splitMask needs the list to number the blanks. The words themselves are not
  // part of this answer.
  std::vector<std::string> answers;
  // An out-of-range percent is pulled into 10 to 100 here, while checkMask refuses it. The answer
  // carries the percent actually used, which is the one to send back for checking.
  return lc::json::encode(
      splitMask(*song, std::clamp<std::int64_t>(percent, 10, 100), seed, answers));
}

std::string LearnerApp::checkMask(const MaskCheckRequest& request) const {
  const lc::Song* song = findSong(request.songId);
  if (song == nullptr) {
    throw Refusal(400, "Bài hát này không có trong danh sách.", "no song " + request.songId);
  }
  if (request.percent < 10 || request.percent > 100) {
    throw Refusal(400, "Tỉ lệ chỗ trống phải từ 10 đến 100 %.", "bad percent");
  }
  // Nothing was remembered from mask(): the same song, percent and seed produce the hidden words
  // again, in the same order.
  std::vector<std::string> answers;
  (void)splitMask(*song, request.percent, request.seed, answers);
  // Has to come before the loop, which reads the request's answers by index. The counts can also
  // differ when the song was replaced by a sync after its mask was handed out.
  if (request.answers.size() != answers.size()) {
    throw Refusal(400, "Số câu trả lời không khớp với bài.", "wrong number of answers");
  }
  MaskCheckAnswer out;
  out.total = static_cast<std::int64_t>(answers.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Both sides are folded for the comparison, but the result gives the word as it is sung.
    const bool right = comparable(request.answers[i]) == comparable(answers[i]);
    if (right) ++out.right;
    out.results.push_back({.right = right, .answer = answers[i]});
  }
  return lc::json::encode(out);
}

PreparedChange LearnerApp::prepareSaveInsight(const SaveInsightRequest& request) {
  const lc::Song* song = findSong(request.songId);
  if (song == nullptr) {
    throw Refusal(400, "Bài hát này không có trong danh sách.", "no song " + request.songId);
  }
  const auto insight =
      std::find_if(song->insights.begin(), song->insights.end(),
                   [&](const lc::SongInsight& one) { return one.id == request.insightId; });
  if (insight == song->insights.end()) {
    throw Refusal(400, "Bài hát không có insight này.", "no insight " + request.insightId);
  }
  // Song and insight are copied, because songs_ may be replaced before the step gets its turn.
  return {[song = *song, insight = *insight](lc::AppState& state) {
    return state.songLearning.save(insight, song);
  }};
}

PreparedChange LearnerApp::prepareRateInsight(const RateInsightRequest& request) {
  const auto rating = lc::ratingFromRawValue(request.rating);
  if (!rating) throw Refusal(400, "Mức đánh giá không hợp lệ.", "unknown rating " + request.rating);
  // Accepts ids of 1 to 128 bytes.
  if (request.reviewId.empty() || request.reviewId.size() > 128) {
    throw Refusal(400, "Yêu cầu không hợp lệ.", "bad review id");
  }
  const lc::Calendar zone = calendar();
  return {[request, rating = *rating, zone](lc::AppState& state) {
    return state.songLearning.rate(request.id, rating, request.reviewId, now(), zone);
  }};
}

// Applies one prepared change: take the lock, load, run the step, and save only if the step
// returned true. What goes wrong inside is stored in the outcome and not thrown, so that the
// change can still clean up and finish can choose the answer.
ChangeOutcome LearnerApp::run(const PreparedChange& change, const std::atomic<bool>& stop) const {
  ChangeOutcome outcome;
  // A function of its own so that the early return on a timeout still reaches the clean-up below.
  // It also ends the lifetime of `held`, so the clean-up runs after the lock is given up.
  [&] {
    try {
      // The writers' lock, tried in short waits until it is had, the wait
      // is over or the server stops: a change that cannot get its turn
      // changes nothing.
      const lc::StateRepository repository(files_.state);
      const auto deadline = std::chrono::steady_clock::now() + changeLockWait;
      std::optional<lc::StateLock> held;
      // The lock is tried at least once before the stop flag or the deadline is looked at. Short
      // tries of 20 ms let a stopping server get out of the wait quickly.
      while (!(held = repository.tryLock(std::chrono::milliseconds(20)))) {
        // A stop is reported as a timeout as well, since either way the change did not get its
        // turn.
        if (stop.load() || std::chrono::steady_clock::now() >= deadline) {
          outcome.timedOut = true;
          return;
        }
      }
      // Loaded only once the lock is held. A state read earlier could be out of date by now, and
      // saving it would undo another program's change.
      lc::AppState state = repository.load();
      // Set between loading and the step: finish uses it to tell an unreadable state from a step
      // or a save that failed.
      outcome.loaded = true;
      if (change.step(state)) {
        repository.save(state, *held);
        // Filled only after save has returned, so a value here means the change is on disk. The
        // clean-up and finish both rely on that.
        outcome.saved = std::move(state);
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
  }();
  // Every way out, the lock's wait included, lets the change clean up.
  if (change.after) {
    try {
      // A failure here is logged and leaves the outcome as it is, because the change has already
      // been saved or given up.
      change.after(outcome.saved.has_value());
    } catch (const std::exception& error) {
      logDetail(std::string("after a change: ") + error.what());
    }
  }
  return outcome;
}

// Turns an outcome into the page's answer or a Refusal. A step that changed nothing has neither an
// error nor a saved state, and it gets the current view like a successful change, without a
// publish.
std::string LearnerApp::finish(const ChangeOutcome& outcome) {
  if (outcome.timedOut) {
    throw Refusal(503,
                  "Dữ liệu học đang được một chương trình khác dùng. Chưa có gì thay đổi; hãy "
                  "thử lại sau ít giây.",
                  "the state's lock was held for longer than the wait", true);
  }
  if (outcome.error) {
    if (!outcome.loaded) {
      try {
        // stateProblem rethrows what is not a reading problem; such an error lands in the last
        // handler below and becomes a 500.
        auto [problem, detail] = stateProblem(outcome.error, files_.state);
        throw Refusal(409, problem + nothingChanged, detail);
      } catch (const Refusal&) {
        // Lets the 409 thrown just above through, which the more general handler after it could
        // otherwise turn into a 500.
        throw;
      } catch (const std::exception& error) {
        throw Refusal(500, std::string("Không lưu được thay đổi.") + nothingChanged, error.what(),
                      true);
      }
    }
    try {
      std::rethrow_exception(outcome.error);
    } catch (const Refusal&) {
      // A Refusal from the step keeps its own status and text, for example the 507 for a full
      // audio folder.
      throw;
    } catch (const std::exception& error) {
      throw Refusal(500, std::string("Không lưu được thay đổi.") + nothingChanged,
                    files_.state.string() + ": " + error.what(), true);
    }
  }
  bool published = true;
  if (outcome.saved) published = publish(*outcome.saved);
  AppView answer = buildView();
  if (!published) {
    // The change itself succeeded, so this is a notice within a normal answer and not an error.
    answer.notice = "Đã lưu. Widget chưa cập nhật được; sẽ thử lại ở lần thay đổi sau.";
  }
  return lc::json::encode(answer);
}

std::string LearnerApp::tapWidget(const TapRequest& request) {
  // The same intent as `quivo widget tap`, run by the host as a tap would.
  lumora::ChangeQuickCardIntent intent(request.revision, request.cardID, request.action);
  // The view is built afterwards, from the state file and the widget as the tap left them.
  host_->perform(intent, widgetKind);
  return view();
}

std::string LearnerApp::search(const SearchRequest& request) {
  const bool words = request.kind == "words";
  if (!words && request.kind != "phrases") {
    throw Refusal(400, "Yêu cầu không hợp lệ.", "kind must be words or phrases");
  }
  const LoadedState loaded = loadState(files_.state);
  // `marks` is a reference, so the case without a state needs a real empty set that lives as long
  // as the function.
  const std::set<std::string> none;
  const std::set<std::string>& marks = !loaded.state ? none
                                       : words       ? loaded.state->bookmarks
                                                     : loaded.state->phraseBookmarks;
  const std::vector<std::size_t> rows =
      words ? wordIndex_->searchRows(request.query, "", "", request.savedOnly, marks)
            : phraseIndex_->searchRows(
                  request.query,
                  request.topic ? std::optional<std::string_view>(*request.topic) : std::nullopt,
                  request.savedOnly, marks);

  // The window belongs to a page and a kind, so word and phrase searches on one page keep separate
  // positions. Cutting the page name to 64 bytes bounds the size of the keys.
  const std::string windowKey = request.page.substr(0, 64) + "/" + request.kind;
  auto found = windows_.find(windowKey);
  if (found == windows_.end()) {
    // windowOrder_ lists the keys as they were created, and using a window does not move it. A
    // page whose window was dropped is given a new one at its next search.
    if (windowOrder_.size() >= maximumSearchWindows) {
      windows_.erase(windowOrder_.front());
      windowOrder_.erase(windowOrder_.begin());
    }
    found = windows_.emplace(windowKey, lc::LibraryPageWindow(20)).first;
    windowOrder_.push_back(windowKey);
  }
  lc::LibraryPageWindow& window = found->second;
  const auto total = static_cast<std::int64_t>(rows.size());
  if (request.more) {
    const lc::LibraryPageWindow::Token token = window.token();
    // `more` must match the window's present generation and count. After an advance the old text
    // no longer fits, so a request sent twice does not move the window twice; it gets the current
    // rows again.
    if (*request.more == token.generation.string() + "/" + std::to_string(token.count)) {
      window.advance(total, token);
    }
  } else if (!request.keep) {
    // A new search starts from the first rows again, while `keep` repeats it at the length already
    // shown.
    window.reset();
  }
  // The window may be longer than the result, for instance when bookmarks were removed while
  // `keep` was set.
  const std::int64_t shown = std::min(window.count(), total);

  SearchAnswer answer{
      .kind = request.kind, .total = total, .results = {}, .more = {}, .topics = std::nullopt};
  if (!words) {
    answer.topics.emplace();
    for (const lc::PhraseTopic& topic : phrases_.topics) {
      answer.topics->push_back(
          {.id = topic.id, .title = topic.titleVi, .subtitle = topic.subtitleVi});
    }
  }
  for (std::int64_t i = 0; i < shown; ++i) {
    const std::size_t row = rows[static_cast<std::size_t>(i)];
    if (words) {
      // Rows are positions in the index's own list, so they are looked up there and not in words_.
      const lc::Word& word = wordIndex_->words()[row];
      answer.results.push_back({.id = word.id,
                                .title = word.headword,
                                .meaning = word.meaningVi,
                                .detail = word.exampleEn,
                                .bookmarked = marks.contains(word.id)});
    } else {
      const lc::Phrase& phrase = phraseIndex_->phrases()[row];
      answer.results.push_back({.id = phrase.id,
                                .title = phrase.textEn,
                                .meaning = phrase.meaningVi,
                                .detail = phrase.usageVi,
                                .bookmarked = marks.contains(phrase.id)});
    }
  }
  // Stays empty when all rows are shown, which tells the page there is nothing further to ask for.
  if (shown < total) {
    const lc::LibraryPageWindow::Token token = window.token();
    answer.more = token.generation.string() + "/" + std::to_string(token.count);
  }
  return lc::json::encode(answer);
}

std::optional<RouteView> LearnerApp::routeOf(const std::string& url) const {
  const auto route = lc::QuickPracticeRoute::parse(url);
  // An address that is not a quick practice route gives no route, and the picture or link then
  // carries none.
  if (!route) return std::nullopt;
  RouteView place{.name = std::string(route->name()), .wordId = std::nullopt, .path = {}};
  if (place.name == "word") {
    place.wordId = route->wordId();
    std::string escaped;
    for (const char c : route->wordId()) {
      const auto byte = static_cast<unsigned char>(c);
      // Letters, digits and these four marks stay as they are, and other bytes are percent-encoded
      // one by one: "take off" becomes "/words/take%20off", and a two-byte "é" becomes "%C3%A9".
      if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
        escaped += c;
      } else {
        // Room for the percent sign, two digits and the closing zero. The byte is unsigned, so it
        // cannot print with more than two digits.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", byte);
        escaped += hex;
      }
    }
    place.path = "/words/" + escaped;
  } else {
    place.path = "/" + place.name;
  }
  return place;
}

WidgetView LearnerApp::drawWidget() {
  const lc::Instant at = now();
  const lc::Calendar zone = calendar();
  // Read before the timelines are fetched. A reload asked for in the meantime leaves the kept
  // count behind the real one, so the next view fetches again.
  const std::uint64_t reloads = widgethost::WidgetCenter::shared().reloadCount(widgetKind);
  WidgetView out;
  bool first = true;
  for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const widgethost::TimelineProviderContext context{
        .family = family, .isPreview = false, .displaySize = widgethost::displaySize(family)};
    // The host keeps a timeline until its reload instant or a reload
    // request, and shows the latest entry dated at or before now.
    auto shown = timelines_.find(static_cast<int>(family));
    if (shown == timelines_.end() || shown->second.reloadCount != reloads ||
        at.seconds >= shown->second.timeline.policy.after) {
      shown = timelines_
                  .insert_or_assign(static_cast<int>(family),
                                    ShownTimeline{host_->timeline(widgetKind, context), reloads})
                  .first;
    }
    const widgethost::Timeline<widgethost::AnyEntry>& timeline = shown->second.timeline;
    // The timeline must have at least one entry. The first one serves when none is dated by now;
    // otherwise the last match in the loop wins, which is the latest as long as entries are in
    // date order.
    const widgethost::AnyEntry* entry = &timeline.entries.front();
    for (const widgethost::AnyEntry& candidate : timeline.entries) {
      if (candidate.date() <= at.seconds) entry = &candidate;
    }
    // The times reported to the page are those of the small widget, the first family in the loop.
    if (first) {
      first = false;
      const lc::Instant entryDate{entry->date()};
      const lc::Instant reload{timeline.policy.after};
      out.entryDate = lc::toIso8601(entryDate);
      out.entryTime = clockTime(entryDate, zone);
      out.reloadAfter = lc::toIso8601(reload);
      out.reloadTime = clockTime(reload, zone);
    }
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
      const widgethost::ViewNode view =
          host_->view(widgetKind, *entry, {.widgetFamily = family, .colorScheme = scheme});
      // The same text is hashed and drawn, so an equal hash lets the drawing be skipped.
      const std::string json = widgethost::viewJson(view);
      const std::string name =
          std::string(family == WidgetFamily::systemSmall ? "small" : "medium") + "-" +
          (scheme == ColorScheme::dark ? "dark" : "light");
      char hash[32];
      std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(json));
      // A new entry has an empty hash, which cannot equal 16 digits, so it is drawn the first
      // time. If drawing throws, the old hash stays and the next view tries again.
      WidgetPicture& picture = pictures_[name];
      if (picture.viewHash != hash) {
        const widgethost::render::PlacedPicture drawing = widgethost::render::drawPlacedSvg(json);
        std::vector<const widgethost::ViewNode*> nodes;
        collectControls(view, nodes);
        // Stays empty if the counts below differ; the picture is then shown without areas to
        // press.
        std::vector<WidgetControl> controls;
        // Only when every control was drawn can the areas be told apart.
        if (nodes.size() == drawing.controls.size()) {
          for (std::size_t i = 0; i < nodes.size(); ++i) {
            const widgethost::ViewNode& node = *nodes[i];
            const widgethost::render::PlacedControl& place = drawing.controls[i];
            const bool button = node.type == widgethost::ViewType::button;
            // A button without an intent would have nothing to run, so it is marked disabled even
            // if the view did not say so.
            WidgetControl control{.kind = button ? "button" : "link",
                                  .x = place.x,
                                  .y = place.y,
                                  .width = place.width,
                                  .height = place.height,
                                  .label = accessibleName(node),
                                  .disabled = button && (node.disabled || !node.intent),
                                  .intent = std::nullopt,
                                  .route = std::nullopt};
            if (button && node.intent) {
              TapRequest intent;
              // Copies the parameters that tapWidget needs to build the same intent again when the
              // page sends them back. Other names are ignored.
              for (const widgethost::IntentParameter* parameter : node.intent->parameters()) {
                const std::string_view key = parameter->name();
                if (key == "revision") intent.revision = parameter->text();
                if (key == "cardID") intent.cardID = parameter->text();
                if (key == "action") intent.action = parameter->text();
              }
              control.intent = intent;
            }
            if (!button) control.route = routeOf(node.url);
            controls.push_back(std::move(control));
          }
        }
        // Replaced as a whole after drawing, so hash, drawing and controls belong together. The
        // controls are kept because an unchanged view skips the code that finds them.
        picture = WidgetPicture{hash, drawing.svg, std::move(controls)};
      }
      const widgethost::PointSize size = widgethost::displaySize(family);
      // The hash in the address changes with the drawing, so a browser does not go on showing a
      // cached older picture.
      out.pictures.push_back({.name = name,
                              .src = "/widget/" + name + ".svg?v=" + picture.viewHash,
                              .width = size.width,
                              .height = size.height,
                              .route = routeOf(view.url),
                              .controls = picture.controls});
    }
  }
  return out;
}

std::string LearnerApp::view() { return lc::json::encode(buildView()); }

std::string LearnerApp::theme() const {
  const LoadedState loaded = loadState(files_.state);
  // Falls back to the light theme when the state cannot be read.
  return std::string(lc::id(loaded.state ? loaded.state->settings.theme : lc::AppTheme::light));
}

std::string LearnerApp::practice() const {
  const LoadedState loaded = loadState(files_.state);
  PracticeAnswer answer;
  // An unreadable state gives an empty round and no error.
  if (loaded.state) {
    answer.words = practiceWords(*loaded.state, words_, now(), calendar(), practiceRoundWords);
  }
  return lc::json::encode(answer);
}

// Gathers what the page shows from one load of the state and one instant, so that its parts agree.
// It is not a plain read: it may switch the catalogs to another address, redraw widget pictures
// and log a problem.
AppView LearnerApp::buildView() {
  const lc::Instant at = now();
  const lc::Calendar zone = calendar();
  LoadedState loaded = loadState(files_.state);
  AppView view;
  if (!loaded.state) {
    view.stateError = loaded.problem;
    // Views are built often, so the same problem is logged once. A successful load clears the
    // remembered text, and the problem is logged again if it comes back.
    if (loaded.detail != loggedProblem_) logDetail(loaded.detail);
  }
  loggedProblem_ = loaded.detail;
  view.choices.levels = levels_;
  view.choices.dailyGoals.assign(lc::allowedDailyGoals.begin(), lc::allowedDailyGoals.end());
  for (const lc::AppTheme theme : lc::allAppThemeCases) {
    view.choices.themes.push_back({.id = std::string(lc::id(theme)),
                                   .label = std::string(lc::label(theme)),
                                   .description = std::string(lc::descriptionVi(theme))});
  }
  for (const lc::Rating rating : lc::allRatingCases) {
    view.choices.ratings.push_back(
        {.rating = std::string(lc::rawValue(rating)), .label = std::string(lc::label(rating))});
  }

  if (loaded.state) {
    // Passing over stale words alters this loaded copy, which is not saved here.
    lc::AppState& state = *loaded.state;
    // Runs before syncView at the end, so the answer already names an address that was just
    // changed.
    followEndpoint(state.settings);
    // As the next change will: words no longer in the course are passed over.
    const std::int64_t skipped =
        skipStaleWords(state, [this](std::string_view id) { return inCourse(id); });
    view.settings = state.settings;
    view.widgetAtLogin = widgetStartsAtLogin();
    view.next = lc::NextStudyAction::make(state, words_, at, zone);
    view.activity = lc::DailyLearningActivity::make(state, at, zone);
    view.newCount = state.newCount(at, zone);
    if (state.session) {
      view.session = SessionView{.id = state.session->id,
                                 .cursor = state.session->cursor,
                                 .total = static_cast<std::int64_t>(state.session->wordIDs.size()),
                                 .completed = state.session->completed(),
                                 .skipped = skipped,
                                 .summary = std::nullopt};
      // A session without words counts nothing, so it gets no summary.
      if (state.session->completed() && !state.session->wordIDs.empty()) {
        view.session->summary = summarise(state, *state.session, words_, at);
      }
      if (!state.session->completed()) {
        // The cursor is inside the list because the session is not completed, and its word is in
        // the course because stale ones were passed above.
        const std::string& id =
            state.session->wordIDs[static_cast<std::size_t>(state.session->cursor)];
        for (const lc::Word& word : words_) {
          if (word.id != id) continue;
          const auto progress = state.progress.find(word.id);
          // The card's newness and its outcomes rest on the same lookup: without a record the
          // scheduler is asked with no progress, as for a first review.
          view.card = CardView{
              .word = word,
              .bookmarked = state.bookmarks.contains(word.id),
              .isNew = progress == state.progress.end(),
              .outcomes = ratingOutcomes(
                  progress == state.progress.end() ? std::nullopt : std::optional(progress->second),
                  at, zone)};
        }
      }
    }
    view.bookmarks = BookmarksView{.words = state.bookmarks, .phrases = state.phraseBookmarks};
    std::vector<InsightView> insights;
    const lc::SongLearningState& songs = state.songLearning;
    for (const lc::SavedSongInsight& saved : songs.savedInsights) {
      const auto record = songs.progress.find(saved.id);
      // A saved insight that has not been rated has no record; it counts as due and carries no
      // date.
      InsightView insight{.id = saved.id,
                          .songTitle = saved.songTitle,
                          .term = saved.insight.term,
                          .meaningVi = saved.insight.meaningVi,
                          .noteVi = saved.insight.noteVi,
                          .due = record == songs.progress.end() || record->second.dueAt <= at,
                          .dueAt = std::nullopt,
                          .reviews = 0};
      if (record != songs.progress.end()) insight.dueAt = lc::toIso8601(record->second.dueAt);
      for (const lc::ReviewEvent& event : songs.reviews) {
        // In the song reviews, wordID holds the id of the saved insight.
        if (event.wordID == saved.id) ++insight.reviews;
      }
      insights.push_back(std::move(insight));
    }
    // Due ones first, each group in the order saved.
    std::stable_partition(insights.begin(), insights.end(),
                          [](const InsightView& one) { return one.due; });
    view.insights = std::move(insights);
  }
  // Widget and catalogs are filled even when the state could not be read, so the page has them
  // beside the error text.
  view.widget = drawWidget();
  view.catalogs = syncView(at, zone);
  return view;
}

}  // namespace quivo::app
