// quivo study show | start | review | next | activity | new-count: the
// learner state file through the state repository. Commands that change the
// state save it atomically, holding the state's lock from load to save; a
// declined review saves nothing.

#include <memory>
#include <string>
#include <vector>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LearningCore/study/detail/DailyLearningActivityJson.h"
#include "LearningCore/study/detail/NextStudyActionJson.h"
#include "cli/Commands.h"
#include "cli/LearnerStateChange.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// What every study command shares: the state file, and for most the
// instant and calendar.
struct StateOptions {
  // Bound by reference when the command is registered and filled when the command line is parsed.
  std::string state;
  // Left at its default for show, which registers neither time option and does not resolve them.
  AtOption at;
  TimeZoneOption timeZone;
};

struct ContentOptions : StateOptions {
  std::string content;
};

struct ReviewOptions : StateOptions {
  std::string word;
  std::string rating;
  std::string session;
};

// Registers the options that commands share and returns the command, so the caller can add its own
// options and the callback. CLI11 keeps references to the fields of options, which must therefore
// outlive this call; callers hold them in a shared_ptr. Derived option structs are passed as their
// StateOptions base, and their extra fields are bound separately.
CLI::App* addCommand(CLI::App& study, const char* name, const char* description,
                     StateOptions& options, bool withTime = true) {
  CLI::App* command = study.add_subcommand(name, description);
  command->add_option("--state", options.state, "learner state file")->required();
  if (withTime) {
    options.at.addTo(*command);
    options.timeZone.addTo(*command);
  }
  return command;
}

void addContentOption(CLI::App& command, ContentOptions& options) {
  command.add_option("--content", options.content, "content bundle document")->required();
}

// Keeps just the words; the rest of the bundle is dropped when this returns.
std::vector<lc::Word> loadWords(const std::string& file) {
  return lc::loadDocument(file, lc::ContentBundle::load).words;
}

// Loads without the update path, as do next, activity and newCount, since none of them changes the
// state.
void show(const StateOptions& options) {
  printJson(lc::json::encode(lc::StateRepository(options.state).load()));
}

// The time options are resolved before update is called, so an error in them comes up before the
// state is opened. update hands the loaded state to the lambda, saves it if the lambda returns
// true, and returns the state either way, so the output shows the session whether it is new or was
// already running.
void start(const ContentOptions& options) {
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  // The state is read before the content, so its errors come first.
  const lc::AppState state = lc::StateRepository(options.state)
                                 .update([&](lc::AppState& current) {
                                   // Loaded even when a session is in progress, so a bad content
                                   // file fails the command in that case too.
                                   const std::vector<lc::Word> words = loadWords(options.content);
                                   // A session in progress stays: nothing to save.
                                   if (current.session && !current.session->completed()) {
                                     return false;
                                   }
                                   // Replaces a missing or completed session; the choice of words
                                   // is left to AppState.
                                   current.startSession(words, at, calendar);
                                   return true;
                                 })
                                 .state;

  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  // If there is still no session after the update, the key is left out and the output is an empty
  // object.
  if (state.session) {
    writer.key("session");
    lc::json::write(writer, *state.session);
  }
  writer.endObject();
  printJson(out);
}

// Parses the rating and the time options before the state is touched, then records the review
// through changeLearnerState and prints from the state that it returns.
void review(const ReviewOptions& options) {
  const lc::Rating rating = ratingOption(options.rating);
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  // The bindings follow the order of the result's fields: the state first, then whether it
  // changed. The lambda passes on what review returned, so a declined review arrives here as
  // false.
  const auto [state, recorded] = changeLearnerState(options.state, [&](lc::AppState& learner) {
    return learner.review(options.word, rating, options.session, at, calendar);
  });

  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("recorded");
  writer.value(recorded);
  // Looked up whether or not the review was recorded, so a declined one still shows the word's
  // existing progress. A word without progress leaves the key out.
  if (const auto found = state.progress.find(options.word); found != state.progress.end()) {
    writer.key("progress");
    lc::json::write(writer, found->second);
  }
  writer.endObject();
  printJson(out);
}

void next(const ContentOptions& options) {
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  // Loaded in its own statement ahead of the words, so an error in the state file is reported
  // before one in the content file.
  const lc::AppState state = lc::StateRepository(options.state).load();
  printJson(
      lc::json::encode(lc::NextStudyAction::make(state, loadWords(options.content), at, calendar)));
}

// The calendar goes along with the instant because the figures are for a day, whose limits depend
// on the time zone.
void activity(const StateOptions& options) {
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  const lc::AppState state = lc::StateRepository(options.state).load();
  printJson(lc::json::encode(lc::DailyLearningActivity::make(state, at, calendar)));
}

void newCount(const StateOptions& options) {
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  const lc::AppState state = lc::StateRepository(options.state).load();
  // Built by hand, which is enough for one number: digits need no escaping in JSON, so a count of
  // 3 gives {"newCount":3}.
  printJson(R"({"newCount":)" + std::to_string(state.newCount(at, calendar)) + "}");
}

}  // namespace

// Each subcommand has its own options object, owned jointly by this function and the callback;
// once this function returns, the callback's copy of the pointer keeps the bound fields alive for
// parsing.
void addStudyCommands(CLI::App& study) {
  auto showOptions = std::make_shared<StateOptions>();
  // Passing false leaves out the time options, so show rejects them as unknown arguments.
  addCommand(study, "show", "Print the learner state document", *showOptions, false)
      ->callback([showOptions] { show(*showOptions); });

  auto startOptions = std::make_shared<ContentOptions>();
  CLI::App* startCommand =
      addCommand(study, "start", "Build a study session unless one is in progress", *startOptions);
  // Must be given the same object as addCommand above, since the callback reads the state path and
  // the content path from one struct.
  addContentOption(*startCommand, *startOptions);
  startCommand->callback([startOptions] { start(*startOptions); });

  auto reviewOptions = std::make_shared<ReviewOptions>();
  CLI::App* reviewCommand =
      addCommand(study, "review", "Record one rating of a word", *reviewOptions);
  reviewCommand->add_option("--word", reviewOptions->word, "word id")->required();
  reviewCommand->add_option("--rating", reviewOptions->rating, "again, hard or remembered")
      ->required();
  // Required, as the session id is handed to AppState::review along with the word.
  reviewCommand->add_option("--session", reviewOptions->session, "study session id")->required();
  reviewCommand->callback([reviewOptions] { review(*reviewOptions); });

  auto nextOptions = std::make_shared<ContentOptions>();
  CLI::App* nextCommand =
      addCommand(study, "next", "What the learner should study next", *nextOptions);
  addContentOption(*nextCommand, *nextOptions);
  nextCommand->callback([nextOptions] { next(*nextOptions); });

  auto activityOptions = std::make_shared<StateOptions>();
  addCommand(study, "activity", "Reviews and recordings of today", *activityOptions)
      ->callback([activityOptions] { activity(*activityOptions); });

  auto countOptions = std::make_shared<StateOptions>();
  addCommand(study, "new-count", "New words taken up today", *countOptions)
      ->callback([countOptions] { newCount(*countOptions); });
}

}  // namespace quivo
