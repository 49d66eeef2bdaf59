// quivo demo: the whole loop on the sample content, in a fresh directory.
// A learner state is created and studied at simulated instants, a song
// insight is saved and rated, the widget snapshot is published to a shared
// container, and the widget is started on the stand-in host, drawn in both
// sizes and schemes, tapped (reveal, next) and drawn again. Everything the
// demo writes stays in its own directory unless --container names another
// container; the learner's real container is never touched by default.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LearningCore/study/SnapshotBuilder.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeEntry.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/QuickPracticeWidgetView.h"
#include "LumoraWidget/QuivoWidget.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "WidgetHost/RenderModule.h"
#include "WidgetHost/ViewJson.h"
#include "WidgetHost/ViewText.h"
#include "WidgetHost/WidgetHost.h"
#include "cli/ClockTime.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/PluginLoader.h"

namespace quivo {
namespace {

namespace fs = std::filesystem;
using widgethost::ColorScheme;
using widgethost::WidgetFamily;

// The demo's morning, in the learner's zone: fixed, so that every run
// schedules the same way.
constexpr const char* demoZone = "Asia/Ho_Chi_Minh";
// The offset is spelled out, so this is 01:00 UTC, and the log shows it as 08:00 because demoZone
// is seven hours ahead as well. It must stay a string parseIso8601 accepts: the constructor
// dereferences the result directly.
constexpr const char* demoStart = "2026-12-15T08:00:00+07:00";

// An unset optional means the option was not given and a default applies. An option given as an
// empty string is a usage error instead.
struct DemoOptions {
  std::optional<std::string> container;
  std::optional<std::string> out;
};

// A directory the demo owns: the one asked for, when it is new or empty
// (so nothing already there is overwritten), else a fresh temporary one.
fs::path demoDirectory(const std::optional<std::string>& requested) {
  if (requested) {
    const fs::path directory(*requested);
    if (directory.empty()) throw UsageError("--out needs a directory");
    std::error_code error;
    if (fs::exists(directory, error) && !fs::is_empty(directory, error)) {
      throw UsageError("--out " + *requested +
                       " is not empty; choose a new or empty directory for the demo");
    }
    // Creating the directory comes before anything is written, and the absolute path keeps later
    // messages and file names independent of the working directory.
    fs::create_directories(directory);
    return fs::absolute(directory);
  }
  std::string pattern = (fs::temp_directory_path() / "quivo-demo-XXXXXX").string();
  // mkdtemp replaces the six X characters in place and creates the directory under that name, so
  // the pattern has to be a writable string and afterwards holds the path to return.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), pattern);
  }
  return pattern;
}

// Runs the demo as a fixed sequence of steps that pass their results on through the members.
// Simulated time only moves forward: the session starts at 08:00, words are rated from 08:01 to
// 08:03, the song insight at 08:05, the snapshot is built at 08:06 and the widget starts at 08:15.
// Later steps rely on what earlier ones left behind, so run is the one entry point.
class Demo {
 public:
  Demo(fs::path directory, fs::path container, fs::path data)
      : directory_(std::move(directory)),
        container_(std::move(container)),
        data_(std::move(data)),
        calendar_(lc::Calendar::named(demoZone)),
        start_(*lc::parseIso8601(demoStart)) {}

  // The order matters. study opens the repository and takes the lock that saveState needs,
  // learnFromSong changes the state before it is saved, and publishSnapshot fills the container
  // before the widget is started on it.
  void run() {
    std::cout << "Quivo demo\n"
              << "  sample content:   " << data_.string() << "\n"
              << "  demo directory:   " << directory_.string() << "\n"
              << "  shared container: " << container_.string() << "\n"
              << "  simulated start:  " << demoStart << " (" << demoZone << ")\n";
    loadContent();
    study();
    learnFromSong();
    saveState();
    publishSnapshot();
    showWidget();
    std::cout << "\nDone. " << pictures_.size() << " pictures in "
              << (directory_ / "pictures").string() << "\n";
  }

 private:
  void step(const std::string& title) { std::cout << "\n" << ++steps_ << ". " << title << "\n"; }

  void loadContent() {
    step("Load the sample content");
    bundle_ = lc::ContentBundle::load(lc::readFile(data_ / "content-bundle.json"));
    songs_ = lc::SongCatalog::decode(lc::readFile(data_ / "songs.json")).validated();
    std::cout << "   " << bundle_.words.size() << " words (" << bundle_.uniqueWordCount()
              << " distinct headwords) in " << bundle_.vocabularyTopics.size() << " topics, "
              << songs_.songs.size() << " songs\n";
  }

  void study() {
    step("Create the learner state and study a session");
    // The demo directory was new or empty, so no learner file from an earlier run can be here;
    // that is why the log can speak of a new learner.
    repository_.emplace(directory_ / "learner-state.json");
    // The demo is this state's one writer from its load to its save.
    lock_.emplace(repository_->lock());
    state_ = repository_->load();
    std::cout << "   new learner: level " << state_.settings.level << ", "
              << state_.settings.dailyGoal << " new words a day\n";

    state_.startSession(bundle_.words, start_, calendar_);
    // A copy rather than a reference, so the word list and session id stay steady in the loop
    // below while review works on state_.
    const lc::StudySession session = *state_.session;
    std::cout << "   " << clockTime(start_, calendar_) << " session of " << session.wordIDs.size()
              << " words:";
    for (const std::string& id : session.wordIDs) std::cout << " " << headword(id);
    std::cout << "\n";

    // The learner rates the first three words, a minute apart.
    const std::array ratings = {lc::Rating::remembered, lc::Rating::hard, lc::Rating::again};
    // Both bounds are needed: a session with fewer than three words simply uses fewer ratings.
    for (std::size_t i = 0; i < ratings.size() && i < session.wordIDs.size(); ++i) {
      const std::string& wordID = session.wordIDs[i];
      const lc::Instant at = start_ + 60.0 * static_cast<double>(i + 1);
      const bool recorded = state_.review(wordID, ratings[i], session.id, at, calendar_);
      const lc::WordProgress& progress = state_.progress.at(wordID);
      std::cout << "   " << clockTime(at, calendar_) << " " << headword(wordID) << ": "
                << lc::rawValue(ratings[i]) << (recorded ? "" : " (declined)") << ", next due "
                << lc::toIso8601(progress.dueAt) << "\n";
    }
    // This reads the live session in state_, not the copy taken above, because the cursor has to
    // reflect the ratings just given.
    std::cout << "   session at word " << state_.session->cursor << " of "
              << state_.session->wordIDs.size() << "\n";
  }

  void learnFromSong() {
    step("Save and rate a song insight");
    // Without an insight the step is skipped and the demo carries on, with no song progress in the
    // saved state.
    if (songs_.songs.empty() || songs_.songs.front().insights.empty()) {
      std::cout << "   the sample songs have no insights\n";
      return;
    }
    const lc::Song& song = songs_.songs.front();
    const lc::SongInsight& insight = song.insights.front();
    const bool saved = state_.songLearning.save(insight, song);
    // The song id and the insight id joined by a colon: song "s1" with insight "i2" gives "s1:i2".
    // Both the rating and the progress lookup below use this key.
    const std::string savedID = song.id + ":" + insight.id;
    std::cout << "   \"" << song.title << "\": saved \"" << insight.term << "\" ("
              << insight.meaningVi << ")" << (saved ? "" : " (declined)") << "\n";
    const lc::Instant at = start_ + 5 * 60.0;
    const bool rated =
        state_.songLearning.rate(savedID, lc::Rating::hard, "demo-listening", at, calendar_);
    std::cout << "   " << clockTime(at, calendar_) << " rated it hard"
              << (rated ? "" : " (declined)");
    // find, unlike at, tolerates a missing entry, so if there is no progress for this insight the
    // line just ends without a due time.
    if (const auto progress = state_.songLearning.progress.find(savedID);
        progress != state_.songLearning.progress.end()) {
      std::cout << ", next due " << lc::toIso8601(progress->second.dueAt);
    }
    std::cout << "\n";
  }

  // Needs the repository and lock set by study. The lock is given up only once save has returned;
  // if save throws, it is released when the Demo object is destroyed.
  void saveState() {
    step("Save the learner state");
    repository_->save(state_, *lock_);
    lock_.reset();
    std::cout << "   " << repository_->url().string() << "\n";
  }

  // Builds the cards from the state in memory, not from the file just saved. With a container
  // named by --container, an equal snapshot may already be there; then nothing is written and the
  // log says the revision was kept.
  void publishSnapshot() {
    step("Publish the widget snapshot");
    const lc::Instant at = start_ + 6 * 60.0;
    const lumora::QuickPracticeSharedStore store(container_);
    const lumora::PublishOutcome published =
        lumora::publishAndReload(store, lc::buildQuickPracticeSnapshot(state_, bundle_.words, at));
    std::cout << "   " << clockTime(at, calendar_) << " " << published.snapshot.cards.size()
              << " cards, revision " << published.snapshot.revision << "\n"
              << "   " << (store.directory() / store.snapshotFileName).string() << "\n";
    if (published.wrote) {
      std::cout << "   asked the widget host to reload \"" << lumora::QuivoWidget::kind << "\"\n";
    } else {
      std::cout << "   the container already shows the same; its revision is kept\n";
    }
  }

  void showWidget() {
    host_ = std::make_unique<widgethost::WidgetHost>();
    // A quarter of an hour in: the word rated "again" is due once more.
    at_ = start_ + 15 * 60.0;
    // The services go in before launch, so the container, clock and calendar are already in place
    // when the extension's main is started.
    installServices();
    host_->launch(&lumora::QuivoWidget::main);

    step("The widget host asks for a timeline and draws the widget");
    drawAll("timeline");

    step("Tap \"Hiện nghĩa\"");
    tap("widget-reveal");
    drawAll("revealed");

    step("Tap the next-card button");
    tap(lumora::strings::nextCard);
    drawAll("next");
  }

  // What the platform gives the extension: this container, the demo's
  // clock, the learner's calendar.
  void installServices() {
    // The clock is fixed at the value at_ has now, so changing at_ alone does not move the
    // widget's time. Each change of at_ is therefore followed by a new call here.
    lumora::ExtensionServices::install({
        .containerDirectory = container_,
        .clock = std::make_shared<const lc::FixedClock>(at_),
        .calendar = calendar_,
    });
  }

  // Asks the host for the entry at at_, with the medium size as context. drawAll uses that single
  // entry for the small pictures too.
  [[nodiscard]] widgethost::AnyEntry currentEntry() {
    const widgethost::TimelineProviderContext context{
        .family = WidgetFamily::systemMedium,
        .isPreview = false,
        .displaySize = widgethost::displaySize(WidgetFamily::systemMedium)};
    return host_->entryAt(lumora::QuivoWidget::kind, context, at_.seconds);
  }

  // Moves time on by 30 seconds, draws the medium light view in memory to find the button, and
  // passes that node to the host. Time has moved even when no button can be tapped. With the one
  // second drawAll adds, the first drawing is at 08:15:01, the first tap at 08:15:31 and the next
  // drawing at 08:15:32.
  void tap(std::string_view button) {
    at_ = at_ + 30;
    installServices();
    const widgethost::ViewNode view = host_->view(
        lumora::QuivoWidget::kind, currentEntry(),
        {.widgetFamily = WidgetFamily::systemMedium, .colorScheme = ColorScheme::light});
    // The node belongs to the view above, so view has to stay alive until the tap is done.
    const widgethost::ViewNode* node = widgethost::findButton(view, button);
    if (node == nullptr || node->disabled) {
      std::cout << "   the widget shows no usable button here; nothing tapped\n";
      return;
    }
    const bool reloaded = host_->tap(*node, lumora::QuivoWidget::kind);
    std::cout << "   " << clockTime(at_, calendar_)
              << " tapped; reload requested: " << (reloaded ? "yes" : "no") << "\n";
  }

  // Fetches one entry and draws it in two sizes and two schemes, so the four pictures of a stage
  // differ in layout and colour but not in content. Three stages give twelve pictures when the
  // render module is available.
  void drawAll(const std::string& stage) {
    at_ = at_ + 1;
    installServices();
    const widgethost::AnyEntry entry = currentEntry();
    // The host hands back a type-erased entry. If it held another type, the pointer would be null
    // and only the description would be left out.
    if (const auto* typed = entry.as<lumora::QuickPracticeEntry>()) describe(*typed);
    for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
      for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const widgethost::ViewNode view = host_->view(
            lumora::QuivoWidget::kind, entry, {.widgetFamily = family, .colorScheme = scheme});
        // The text form is printed for one of the four combinations, so the log shows each stage
        // once.
        if (family == WidgetFamily::systemMedium && scheme == ColorScheme::light) {
          std::cout << indented(widgethost::viewText(view));
        }
        // For example, the first picture of the first stage is "timeline-small-light.png".
        const std::string name = stage + "-" +
                                 (family == WidgetFamily::systemSmall ? "small" : "medium") + "-" +
                                 (scheme == ColorScheme::dark ? "dark" : "light") + ".png";
        draw(view, directory_ / "pictures" / name);
      }
    }
  }

  // Builds the widget's own view to read its state, so the log line rests on the view's counts and
  // current card instead of working them out again here.
  void describe(const lumora::QuickPracticeEntry& entry) {
    const lumora::QuickPracticeWidgetView view(entry, calendar_);
    const auto& state = view.state();
    std::cout << "   entry at " << clockTime(entry.date, calendar_) << ": ";
    if (!state.hasSnapshot) {
      std::cout << "no snapshot (welcome state)\n";
      return;
    }
    std::cout << state.eligibleCount << " cards to practise, " << state.dueCount << " due";
    if (state.currentCard) {
      std::cout << "; showing \"" << state.currentCard->term << "\""
                << (state.revealed ? " with its meaning" : ", meaning hidden");
    }
    std::cout << "\n";
  }

  // Loads the render module at the first picture. If loading fails, the failure is remembered, so
  // the notice appears once and the remaining pictures are skipped while the demo continues.
  void draw(const widgethost::ViewNode& view, const fs::path& file) {
    if (!render_ && !renderUnavailable_) {
      try {
        // The cast has to match the signature of the exported function, since the compiler cannot
        // check a symbol looked up by name.
        render_ = reinterpret_cast<widgethost::RenderViewFunction>(
            loadPluginSymbol(widgethost::renderModuleName, widgethost::renderSymbolName));
      } catch (const std::runtime_error& error) {
        renderUnavailable_ = true;
        std::cout << "   pictures skipped: " << error.what() << "\n";
      }
    }
    if (!render_) return;
    std::string problem;
    const std::optional<std::string> picture =
        widgethost::drawPicture(render_, widgethost::viewJson(view), "png", problem);
    // Once the module is loaded, a failed drawing is an error that ends the demo, unlike a module
    // that cannot be loaded.
    if (!picture) {
      throw std::system_error(EIO, std::generic_category(),
                              "drawing " + file.string() + " failed: " + problem);
    }
    lc::writeFileAtomically(file, *picture);
    // Recorded after the write has succeeded, so the closing count covers only pictures that were
    // written.
    pictures_.push_back(file);
    std::cout << "   picture: " << file.string() << "\n";
  }

  // Searches the words in order and returns the headword in quotes. An id that is not in the
  // bundle comes back as it is, without quotes.
  [[nodiscard]] std::string headword(const std::string& wordID) const {
    for (const lc::Word& word : bundle_.words) {
      if (word.id == wordID) return "\"" + word.headword + "\"";
    }
    return wordID;
  }

  // Puts three spaces before each line. The text must be empty or end in a newline: the three
  // characters cut at the end are the indent added after the last one. "a\nb\n" becomes "   a\n
  // b\n".
  static std::string indented(const std::string& text) {
    std::string out = "   ";
    for (const char c : text) {
      out += c;
      if (c == '\n') out += "   ";
    }
    out.resize(out.size() - 3);
    return out;
  }

  fs::path directory_;
  fs::path container_;
  fs::path data_;
  lc::Calendar calendar_;
  lc::Instant start_;
  // The widget's simulated time, first set in showWidget and moved on by tap and drawAll.
  lc::Instant at_;
  int steps_ = 0;
  lc::ContentBundle bundle_;
  lc::SongCatalog songs_;
  std::optional<lc::StateRepository> repository_;
  // Declared after the repository, so on destruction the lock goes first.
  std::optional<lc::StateLock> lock_;
  lc::AppState state_;
  std::unique_ptr<widgethost::WidgetHost> host_;
  // Stays null until draw has loaded the module; together with renderUnavailable_ it tells "not
  // tried yet" from "tried and failed".
  widgethost::RenderViewFunction render_ = nullptr;
  bool renderUnavailable_ = false;
  std::vector<fs::path> pictures_;
};

}  // namespace

void addDemoCommand(CLI::App& app) {
  CLI::App* demo =
      app.add_subcommand("demo", "run the whole loop on the sample content and draw the widget");
  auto options = std::make_shared<DemoOptions>();
  demo->add_option("--container", options->container,
                   "shared container to publish to (default: DIR/container inside the demo "
                   "directory)");
  demo->add_option("--out", options->out,
                   "new or empty directory for the demo's files (default: a fresh temporary "
                   "directory)");
  demo->callback([options] {
    // Checked before demoDirectory runs, so a bad option leaves no new directory behind.
    if (options->container && options->container->empty()) {
      throw UsageError("--container needs a directory");
    }
    // Only the bundle is looked up; its parent directory is where loadContent also expects
    // songs.json.
    const fs::path data = installedDataFile("content-bundle.json").parent_path();
    const fs::path directory = demoDirectory(options->out);
    const fs::path container =
        options->container ? fs::absolute(*options->container) : directory / "container";
    Demo(directory, container, data).run();
    std::cout.flush();
  });
}

}  // namespace quivo
