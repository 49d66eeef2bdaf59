#include "cli/serve/LearnerApp.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <set>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/quickpractice/QuickPracticeRoute.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/study/AppTheme.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/SnapshotBuilder.h"
#include "LearningCore/study/StateRepository.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/QuivoWidget.h"
#include "WidgetHost/ViewJson.h"
#include "WidgetHost/WidgetCenter.h"
#include "WidgetHost/WidgetHost.h"
#include "WidgetHost/render/ViewDrawing.h"
#include "cli/ClockTime.h"

namespace quivo::serve {
namespace {

using lc::json::Writer;
using widgethost::ColorScheme;
using widgethost::WidgetFamily;

constexpr std::string_view widgetKind = lumora::QuivoWidget::kind;

lc::Instant now() { return lc::SystemClock::shared().now(); }

// The state file as the repository reads it, or the sentence that says why
// it cannot be read.
struct LoadedState {
  std::optional<lc::AppState> state;
  std::string problem;
};

// Why the state file could not be loaded; rethrows what is not a reading
// problem.
std::string stateProblem(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const lc::LearningError& error) {
    return error.what();
  } catch (const lc::json::DecodingError& error) {
    return std::string("the learner state cannot be decoded: ") + error.what();
  } catch (const std::system_error& error) {
    return std::string("the learner state cannot be read: ") + error.what();
  }
}

LoadedState loadState(const lc::StateRepository& repository) {
  try {
    return {repository.load(), {}};
  } catch (...) {
    return {std::nullopt, stateProblem(std::current_exception())};
  }
}

// Buttons and links of a view, depth first, a node before its children:
// the order in which the painter reports where it drew them.
void collectControls(const widgethost::ViewNode& node,
                     std::vector<const widgethost::ViewNode*>& controls) {
  if (node.type == widgethost::ViewType::button || node.type == widgethost::ViewType::link) {
    controls.push_back(&node);
  }
  for (const widgethost::ViewNode& child : node.children) collectControls(child, controls);
}

void collectText(const widgethost::ViewNode& node, std::string& out) {
  if (node.type == widgethost::ViewType::text && !node.text.empty()) {
    if (!out.empty()) out += ' ';
    out += node.text;
  }
  for (const widgethost::ViewNode& child : node.children) collectText(child, out);
}

std::string accessibleName(const widgethost::ViewNode& node) {
  if (!node.style.accessibilityLabel.empty()) return node.style.accessibilityLabel;
  std::string text;
  collectText(node, text);
  return text;
}

// The page's place for a deep link, as the library parses it.
void writeRoute(Writer& writer, const std::string& url) {
  writer.key("url");
  writer.value(url);
  writer.key("route");
  const auto route = lc::QuickPracticeRoute::parse(url);
  if (!route) {
    writer.null();
    return;
  }
  writer.beginObject();
  writer.key("name");
  writer.value(route->name());
  writer.key("wordId");
  writer.value(route->wordId());
  writer.endObject();
}

std::string controlsJson(const widgethost::ViewNode& view,
                         const widgethost::render::PlacedPicture& drawing) {
  std::vector<const widgethost::ViewNode*> nodes;
  collectControls(view, nodes);
  std::string out;
  Writer writer(out);
  writer.beginArray();
  // Only when every control was drawn can the areas be told apart.
  if (nodes.size() == drawing.controls.size()) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const widgethost::ViewNode& node = *nodes[i];
      const widgethost::render::PlacedControl& place = drawing.controls[i];
      writer.beginObject();
      writer.key("kind");
      writer.value(node.type == widgethost::ViewType::button ? "button" : "link");
      for (const auto& [name, value] :
           {std::pair{"x", place.x}, std::pair{"y", place.y}, std::pair{"width", place.width},
            std::pair{"height", place.height}}) {
        writer.key(name);
        writer.value(value);
      }
      writer.key("label");
      writer.value(accessibleName(node));
      if (node.type == widgethost::ViewType::button) {
        writer.key("disabled");
        writer.value(node.disabled || !node.intent);
        writer.key("intent");
        if (node.intent) {
          writer.beginObject();
          for (const widgethost::IntentParameter* parameter : node.intent->parameters()) {
            writer.key(parameter->name());
            writer.value(parameter->text());
          }
          writer.endObject();
        } else {
          writer.null();
        }
      } else {
        writeRoute(writer, node.url);
      }
      writer.endObject();
    }
  }
  writer.endArray();
  return out;
}

void writeWord(Writer& writer, const lc::Word& word) { lc::json::write(writer, word); }

}  // namespace

LearnerApp::LearnerApp(AppFiles files, lc::Calendar calendar)
    : files_(std::move(files)), calendar_(std::move(calendar)) {
  lc::ContentBundle bundle = lc::ContentBundle::load(lc::readFile(files_.content));
  words_ = std::move(bundle.words);
  for (const lc::Word& word : words_) {
    if (std::find(levels_.begin(), levels_.end(), word.level) == levels_.end()) {
      levels_.push_back(word.level);
    }
  }
  std::sort(levels_.begin(), levels_.end());
  phrases_ = lc::PhraseCatalog::load(lc::readFile(files_.phrases));
  wordIndex_ = std::make_unique<lc::VocabularySearchIndex>(words_);
  phraseIndex_ = std::make_unique<lc::PhraseSearchIndex>(phrases_);
  // A state that cannot be loaded now is an error before anything listens.
  (void)lc::StateRepository(files_.state).load();

  lumora::ExtensionServices::install({
      .containerDirectory = files_.container,
      .clock = nullptr,
      .calendar = calendar_,
  });
  host_ = std::make_unique<widgethost::WidgetHost>();
  host_->launch(&lumora::QuivoWidget::main);
}

LearnerApp::~LearnerApp() = default;

const WidgetPicture* LearnerApp::picture(std::string_view name) const {
  const auto found = pictures_.find(name);
  return found == pictures_.end() ? nullptr : &found->second;
}

std::optional<std::string> LearnerApp::word(std::string_view id) const {
  for (const lc::Word& word : words_) {
    if (word.id == id) return lc::json::encode(word);
  }
  return std::nullopt;
}

void LearnerApp::publish(const lc::AppState& state) {
  const lumora::QuickPracticeSharedStore store(files_.container);
  const lumora::PublishOutcome outcome =
      store.publishSnapshot(lc::buildQuickPracticeSnapshot(state, words_, now()));
  if (outcome.wrote) widgethost::WidgetCenter::shared().reloadTimelines(widgetKind);
}

void LearnerApp::publishFromStoredState() {
  const LoadedState loaded = loadState(lc::StateRepository(files_.state));
  if (loaded.state) publish(*loaded.state);
}

void LearnerApp::containerChanged() {
  widgethost::WidgetCenter::shared().reloadTimelines(widgetKind);
}

template <class Change>
std::string LearnerApp::changeState(Change&& change) {
  // Load, change and save hold the lock beside the state file, so the tool's
  // commands and other pages take turns with this one.
  bool loaded = false;
  try {
    const lc::StateUpdate update =
        lc::StateRepository(files_.state).update([&](lc::AppState& state) -> bool {
          loaded = true;
          return change(state);
        });
    if (update.saved) publish(update.state);
  } catch (...) {
    if (loaded) throw;
    // The file cannot be read or decoded: say so and leave it as it is.
    throw Refusal(409, stateProblem(std::current_exception()) + " Nothing was changed.");
  }
  return view();
}

std::string LearnerApp::startSession() {
  return changeState([&](lc::AppState& state) {
    state.startSession(words_, now(), calendar_);
    return true;
  });
}

std::string LearnerApp::review(const ReviewRequest& request) {
  const auto rating = lc::ratingFromRawValue(request.rating);
  if (!rating) throw Refusal(400, "unknown rating: " + request.rating);
  return changeState([&](lc::AppState& state) {
    return state.review(request.wordID, *rating, request.sessionID, now(), calendar_);
  });
}

std::string LearnerApp::saveSettings(const SettingsRequest& request) {
  if (request.dailyGoal && std::find(lc::allowedDailyGoals.begin(), lc::allowedDailyGoals.end(),
                                     *request.dailyGoal) == lc::allowedDailyGoals.end()) {
    throw Refusal(400, "the daily goal must be 5, 10 or 15");
  }
  if (request.level && std::find(levels_.begin(), levels_.end(), *request.level) == levels_.end()) {
    throw Refusal(400, "the content has no level " + *request.level);
  }
  std::optional<lc::AppTheme> theme;
  if (request.theme) {
    theme = lc::appThemeFromRawValue(*request.theme);
    if (!theme) throw Refusal(400, "unknown theme: " + *request.theme);
  }
  return changeState([&](lc::AppState& state) {
    lc::StudySettings& settings = state.settings;
    const lc::StudySettings before = settings;
    if (request.level) settings.level = *request.level;
    if (request.dailyGoal) settings.dailyGoal = *request.dailyGoal;
    if (theme) settings.theme = *theme;
    if (request.autoSpeak) settings.autoSpeak = *request.autoSpeak;
    if (request.slowSpeech) settings.slowSpeech = *request.slowSpeech;
    return settings != before;
  });
}

std::string LearnerApp::setBookmark(const BookmarkRequest& request) {
  std::set<std::string> lc::AppState::*member = nullptr;
  if (request.kind == "word") {
    if (std::none_of(words_.begin(), words_.end(),
                     [&](const lc::Word& word) { return word.id == request.id; })) {
      throw Refusal(400, "no word " + request.id);
    }
    member = &lc::AppState::bookmarks;
  } else if (request.kind == "phrase") {
    if (std::none_of(phrases_.phrases.begin(), phrases_.phrases.end(),
                     [&](const lc::Phrase& phrase) { return phrase.id == request.id; })) {
      throw Refusal(400, "no phrase " + request.id);
    }
    member = &lc::AppState::phraseBookmarks;
  } else {
    throw Refusal(400, "kind must be word or phrase");
  }
  return changeState([&](lc::AppState& state) {
    std::set<std::string>& marks = state.*member;
    return request.on ? marks.insert(request.id).second : marks.erase(request.id) > 0;
  });
}

std::string LearnerApp::tapWidget(const TapRequest& request) {
  // The same intent as `quivo widget tap`, run by the host as a tap would.
  lumora::ChangeQuickCardIntent intent(request.revision, request.cardID, request.action);
  host_->perform(intent, widgetKind);
  return view();
}

std::string LearnerApp::search(const SearchRequest& request) {
  const bool words = request.kind == "words";
  if (!words && request.kind != "phrases") throw Refusal(400, "kind must be words or phrases");
  const LoadedState loaded = loadState(lc::StateRepository(files_.state));
  const std::set<std::string> none;
  const std::set<std::string>& marks = !loaded.state ? none
                                       : words       ? loaded.state->bookmarks
                                                     : loaded.state->phraseBookmarks;
  const std::vector<std::size_t> rows =
      words ? wordIndex_->searchRows(request.query, "", "", request.savedOnly, marks)
            : phraseIndex_->searchRows(request.query, std::nullopt, request.savedOnly, marks);
  lc::LibraryPageWindow& window = words ? wordWindow_ : phraseWindow_;
  const auto total = static_cast<std::int64_t>(rows.size());
  if (!request.more) {
    window.reset();
  } else {
    const lc::LibraryPageWindow::Token token = window.token();
    if (*request.more == token.generation.string() + "/" + std::to_string(token.count)) {
      window.advance(total, token);
    }
  }
  const std::int64_t shown = std::min(window.count(), total);

  std::string out;
  Writer writer(out);
  writer.beginObject();
  writer.key("kind");
  writer.value(request.kind);
  writer.key("total");
  writer.value(total);
  writer.key("results");
  writer.beginArray();
  for (std::int64_t i = 0; i < shown; ++i) {
    const std::size_t row = rows[static_cast<std::size_t>(i)];
    writer.beginObject();
    if (words) {
      const lc::Word& word = wordIndex_->words()[row];
      writer.key("id");
      writer.value(word.id);
      writer.key("title");
      writer.value(word.headword);
      writer.key("meaning");
      writer.value(word.meaningVi);
      writer.key("detail");
      writer.value(word.exampleEn);
    } else {
      const lc::Phrase& phrase = phraseIndex_->phrases()[row];
      writer.key("id");
      writer.value(phrase.id);
      writer.key("title");
      writer.value(phrase.textEn);
      writer.key("meaning");
      writer.value(phrase.meaningVi);
      writer.key("detail");
      writer.value(phrase.usageVi);
    }
    writer.key("bookmarked");
    writer.value(
        marks.contains(words ? wordIndex_->words()[row].id : phraseIndex_->phrases()[row].id));
    writer.endObject();
  }
  writer.endArray();
  writer.key("more");
  if (shown < total) {
    const lc::LibraryPageWindow::Token token = window.token();
    writer.value(token.generation.string() + "/" + std::to_string(token.count));
  } else {
    writer.null();
  }
  writer.endObject();
  return out;
}

void LearnerApp::drawWidget(Writer& writer) {
  const lc::Instant at = now();
  writer.beginObject();
  bool first = true;
  for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const widgethost::TimelineProviderContext context{
        .family = family, .isPreview = false, .displaySize = widgethost::displaySize(family)};
    // The widget host asks for a timeline on every change it hears of; the
    // entry on screen is the latest one dated at or before now.
    const widgethost::Timeline<widgethost::AnyEntry> timeline =
        host_->timeline(widgetKind, context);
    const widgethost::AnyEntry* entry = &timeline.entries.front();
    for (const widgethost::AnyEntry& candidate : timeline.entries) {
      if (candidate.date() <= at.seconds) entry = &candidate;
    }
    if (first) {
      first = false;
      const lc::Instant entryDate{entry->date()};
      const lc::Instant reload{timeline.policy.after};
      writer.key("entryDate");
      writer.value(lc::toIso8601(entryDate));
      writer.key("entryTime");
      writer.value(clockTime(entryDate, calendar_));
      writer.key("reloadAfter");
      writer.value(lc::toIso8601(reload));
      writer.key("reloadTime");
      writer.value(clockTime(reload, calendar_));
      writer.key("pictures");
      writer.beginArray();
    }
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
      const widgethost::ViewNode view =
          host_->view(widgetKind, *entry, {.widgetFamily = family, .colorScheme = scheme});
      const std::string json = widgethost::viewJson(view);
      const std::string name =
          std::string(family == WidgetFamily::systemSmall ? "small" : "medium") + "-" +
          (scheme == ColorScheme::dark ? "dark" : "light");
      char hash[32];
      std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(json));
      WidgetPicture& picture = pictures_[name];
      if (picture.viewHash != hash) {
        const widgethost::render::PlacedPicture drawing = widgethost::render::drawPlacedSvg(json);
        picture = WidgetPicture{hash, drawing.svg, controlsJson(view, drawing)};
      }
      const widgethost::PointSize size = widgethost::displaySize(family);
      writer.beginObject();
      writer.key("name");
      writer.value(name);
      writer.key("src");
      writer.value("/widget/" + name + ".svg?v=" + picture.viewHash);
      writer.key("width");
      writer.value(size.width);
      writer.key("height");
      writer.value(size.height);
      writeRoute(writer, view.url);
      writer.key("controls");
      writer.raw(picture.controls);
      writer.endObject();
    }
  }
  writer.endArray();
  writer.endObject();
}

std::string LearnerApp::view() {
  const lc::Instant at = now();
  const LoadedState loaded = loadState(lc::StateRepository(files_.state));
  std::string out;
  Writer writer(out);
  writer.beginObject();
  writer.key("stateError");
  if (loaded.state) {
    writer.null();
  } else {
    writer.value(loaded.problem);
  }
  writer.key("files");
  writer.beginObject();
  writer.key("state");
  writer.value(files_.state.string());
  writer.key("container");
  writer.value(files_.container.string());
  writer.endObject();

  writer.key("choices");
  writer.beginObject();
  writer.key("levels");
  lc::json::write(writer, levels_);
  writer.key("dailyGoals");
  writer.beginArray();
  for (const std::int64_t goal : lc::allowedDailyGoals) writer.value(goal);
  writer.endArray();
  writer.key("themes");
  writer.beginArray();
  for (const lc::AppTheme theme : lc::allAppThemeCases) {
    writer.beginObject();
    writer.key("id");
    writer.value(lc::id(theme));
    writer.key("label");
    writer.value(lc::label(theme));
    writer.key("description");
    writer.value(lc::descriptionVi(theme));
    writer.endObject();
  }
  writer.endArray();
  writer.key("ratings");
  writer.beginArray();
  for (const lc::Rating rating : lc::allRatingCases) {
    writer.beginObject();
    writer.key("rating");
    writer.value(lc::rawValue(rating));
    writer.key("label");
    writer.value(lc::label(rating));
    writer.endObject();
  }
  writer.endArray();
  writer.endObject();

  if (loaded.state) {
    const lc::AppState& state = *loaded.state;
    writer.key("settings");
    lc::json::write(writer, state.settings);
    writer.key("next");
    lc::json::write(writer, lc::NextStudyAction::make(state, words_, at, calendar_));
    writer.key("activity");
    lc::json::write(writer, lc::DailyLearningActivity::make(state, at, calendar_));
    writer.key("newCount");
    writer.value(state.newCount(at, calendar_));
    writer.key("session");
    if (state.session) {
      writer.beginObject();
      writer.key("id");
      writer.value(state.session->id);
      writer.key("cursor");
      writer.value(state.session->cursor);
      writer.key("total");
      writer.value(static_cast<std::int64_t>(state.session->wordIDs.size()));
      writer.key("completed");
      writer.value(state.session->completed());
      writer.endObject();
    } else {
      writer.null();
    }
    writer.key("card");
    const lc::Word* current = nullptr;
    if (state.session && !state.session->completed()) {
      const std::string& id =
          state.session->wordIDs[static_cast<std::size_t>(state.session->cursor)];
      for (const lc::Word& word : words_) {
        if (word.id == id) current = &word;
      }
    }
    if (current != nullptr) {
      writer.beginObject();
      writer.key("word");
      writeWord(writer, *current);
      writer.key("bookmarked");
      writer.value(state.bookmarks.contains(current->id));
      writer.key("isNew");
      writer.value(!state.progress.contains(current->id));
      writer.endObject();
    } else {
      writer.null();
    }
    writer.key("bookmarks");
    writer.beginObject();
    writer.key("words");
    lc::json::write(writer, state.bookmarks);
    writer.key("phrases");
    lc::json::write(writer, state.phraseBookmarks);
    writer.endObject();
  }
  writer.key("widget");
  drawWidget(writer);
  writer.endObject();
  return out;
}

}  // namespace quivo::serve
