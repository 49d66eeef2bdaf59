// The study, endpoint, song learning and snapshot build commands of the
// tool, run as a separate process on the project's sample content.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/progress/ProgressReport.h"
#include "LearningCore/progress/detail/ProgressReportJson.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LearningCore/study/detail/NextStudyActionJson.h"
#include "support/FlockWaiters.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::QuivoResult;
using testing::someoneWaitsForFlock;
using testing::runQuivo;

// The sample files are read from the source tree, so expected IDs such as word-wake-up depend on
// their content.
const std::string content = std::string(QUIVO_SOURCE_DIR) + "/data/content-bundle.json";
const std::string songs = std::string(QUIVO_SOURCE_DIR) + "/data/songs.json";
const std::string zone = "Asia/Ho_Chi_Minh";
// The offset agrees with the zone above, so the calendar day is 15 December both in the timestamp
// and in the learner's time zone.
const std::string t0 = "2026-12-15T09:00:00+07:00";

// Mirrors the JSON printed by study start, so that the tests can decode it with the library's own
// reader.
struct StartOutput {
  std::optional<StudySession> session;
};
// Mirrors the output of study review. The progress is optional, and recorded tells a new review
// from a repeated one.
struct ReviewOutput {
  bool recorded = false;
  std::optional<WordProgress> progress;
};

}  // namespace

// A specialisation has to be declared in a namespace that encloses its template, which the unnamed
// namespace does not. That is why it is closed before these two definitions and reopened after
// them.
template <>
inline constexpr auto json::fieldsOf<StartOutput> =
    std::tuple{json::key("session", &StartOutput::session)};
template <>
inline constexpr auto json::fieldsOf<ReviewOutput> = std::tuple{
    json::key("recorded", &ReviewOutput::recorded), json::key("progress", &ReviewOutput::progress)};

namespace {

// Gives each test its own state path in a fresh temporary directory. The commands run as separate
// processes, so the state file is what carries progress from one call to the next.
class StudyCommandsTest : public ::testing::Test {
 protected:
  // For commands that must succeed. A failure is recorded but the test goes on, because the fatal
  // ASSERT macros cannot be used in a function that returns a value. Tests that expect a refusal
  // call runQuivo directly.
  QuivoResult run(std::vector<std::string> arguments) {
    QuivoResult result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }

  StudySession start(const std::string& at) {
    const QuivoResult result = run({"study", "start", "--state", state_.string(), "--content",
                                    content, "--at", at, "--time-zone", zone});
    return *json::decode<StartOutput>(result.out).session;
  }

  // The session is passed by the caller because a second review of the same word in the same
  // session is not recorded. A test that wants another review to count needs a different session
  // ID.
  ReviewOutput review(const std::string& word, const std::string& rating,
                      const std::string& session, const std::string& at) {
    const QuivoResult result =
        run({"study", "review", "--state", state_.string(), "--word", word, "--rating", rating,
             "--session", session, "--at", at, "--time-zone", zone});
    return json::decode<ReviewOutput>(result.out);
  }

  testing::TemporaryDirectory directory_;
  // Built from directory_, so it must stay declared after it: members are initialised in
  // declaration order. The learner folder does not exist at first, and the first command that
  // saves has to cope with that.
  fs::path state_ = directory_ / "learner/state.json";
};

TEST_F(StudyCommandsTest, ASessionIsStartedReviewedAndSummarised) {
  QuivoResult shown = run({"study", "show", "--state", state_.string()});
  EXPECT_EQ(shown.out, json::encode(AppState{}) + "\n");
  EXPECT_FALSE(fs::exists(state_)) << "showing a missing state writes nothing";

  const StudySession session = start(t0);
  ASSERT_EQ(session.wordIDs.size(), 5u) << "the default daily goal of A1 words";
  EXPECT_EQ(session.wordIDs[0], "word-wake-up");
  // A session in progress is kept, and the state file is not written again.
  const auto inode = [&] {
    // Replacing a file by renaming a new one over it changes the inode even when the bytes are
    // equal. Comparing inodes therefore catches a needless rewrite that comparing contents would
    // miss.
    struct ::stat status {};
    EXPECT_EQ(::stat(state_.c_str(), &status), 0);
    return status.st_ino;
  };
  const auto written = inode();
  const std::string bytes = readFile(state_);
  // An hour later on the same day, start returns the session already in progress instead of making
  // a new one.
  EXPECT_EQ(start("2026-12-15T10:00:00+07:00"), session);
  EXPECT_EQ(inode(), written) << "the state file was replaced";
  EXPECT_EQ(readFile(state_), bytes);

  ReviewOutput first = review("word-wake-up", "remembered", session.id, t0);
  EXPECT_TRUE(first.recorded);
  EXPECT_EQ(first.progress->stage, 1);
  // The first remembered review moves the word to stage 1, due one day of 86,400 seconds after the
  // review.
  EXPECT_EQ(first.progress->dueAt, *parseIso8601(t0) + 86'400);
  // The repeat carries a different rating, so a second application would show up as changed
  // progress. It must report recorded as false and return the progress of the first review.
  ReviewOutput again = review("word-wake-up", "again", session.id, t0);
  EXPECT_FALSE(again.recorded);
  EXPECT_EQ(again.progress, first.progress);

  const QuivoResult next = run({"study", "next", "--state", state_.string(), "--content", content,
                                "--at", t0, "--time-zone", zone});
  // One of the five words is done, which leaves a count of 4. The ignored repeat must not add to
  // completed, nor to the activity and new-word counts below.
  EXPECT_EQ(next.out, R"({"kind":"resume","count":4,"completed":1,"total":5})"
                      "\n");
  const QuivoResult activity =
      run({"study", "activity", "--state", state_.string(), "--at", t0, "--time-zone", zone});
  EXPECT_EQ(activity.out, "{\"reviews\":1,\"recordings\":0}\n");
  const QuivoResult count =
      run({"study", "new-count", "--state", state_.string(), "--at", t0, "--time-zone", zone});
  EXPECT_EQ(count.out, "{\"newCount\":1}\n");

  const AppState stored = json::decode<AppState>(readFile(state_));
  EXPECT_EQ(stored.session->cursor, 1);
  EXPECT_EQ(stored.reviews.size(), 1u);
}

TEST_F(StudyCommandsTest, ProgressPrintsTheLibrarysReport) {
  const StudySession session = start(t0);
  review(session.wordIDs[0], "remembered", session.id, t0);
  // The reviews fall on 15 and 16 December in local time and the report is made on the 17th. With
  // three days the window starts on the 15th, so days[0] holds the remembered word. The day of the
  // report has no review yet, but that does not end the streak, and current stays at 2.
  review(session.wordIDs[1], "hard", session.id, "2026-12-16T23:30:00+07:00");
  const std::string at = "2026-12-17T08:00:00+07:00";
  const QuivoResult json = run({"study", "progress", "--state", state_.string(), "--days", "3",
                                "--at", at, "--time-zone", zone});
  // The expected report is computed in this process from the same state file, instant and zone.
  // The command must therefore print the library's result unchanged, followed by a newline.
  const ProgressReport report = ProgressReport::make(json::decode<AppState>(readFile(state_)),
                                                     *parseIso8601(at), Calendar::named(zone),
                                                     {.days = 3});
  EXPECT_EQ(json.out, json::encode(report) + "\n");
  EXPECT_EQ(report.days[0].remembered, 1);
  EXPECT_EQ(report.streaks.reviewDays, (ProgressStreak{.current = 2, .longest = 2}));

  // Without --days the report covers 365 days, as the heading checked below states.
  const QuivoResult text = run({"study", "progress", "--state", state_.string(), "--at", at,
                                "--time-zone", zone, "--format", "text"});
  EXPECT_NE(text.out.find("Progress on 2026-12-17 over 365 days"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("review streak: 2 days (longest 2)"), std::string::npos) << text.out;

  // Zero, a number above the accepted range and a word that is no number are usage errors, with
  // nothing on standard output.
  for (const char* days : {"0", "3661", "x"}) {
    const QuivoResult refused =
        runQuivo({"study", "progress", "--state", state_.string(), "--days", days});
    EXPECT_EQ(refused.exitCode, 2) << days;
    EXPECT_TRUE(refused.out.empty()) << days;
  }
}
TEST_F(StudyCommandsTest, RefusalsAndBadArgumentsLeaveTheStateFileAlone) {
  AppState refused;
  // The file decodes as an AppState, but a goal of 20 makes the study code refuse it. That gives
  // exit code 1 with invalidState, unlike the undecodable file at the end of this test, which
  // gives 3.
  refused.settings.dailyGoal = 20;
  writeFileAtomically(state_, json::encode(refused));
  const std::string bytes = readFile(state_);

  const QuivoResult result = runQuivo({"study", "review", "--state", state_.string(), "--word", "w",
                                       "--rating", "remembered", "--session", "S"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.err.starts_with(
      "quivo: invalidState: Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại "
      "ứng dụng.\n"))
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(readFile(state_), bytes);

  // A valid state is put back first, so that the two exits with 2 come from the arguments and not
  // from the state. Ratings are case-sensitive: Again is refused where again is accepted.
  writeFileAtomically(state_, json::encode(AppState{}));
  const std::string good = readFile(state_);
  const QuivoResult badRating = runQuivo({"study", "review", "--state", state_.string(), "--word",
                                          "w", "--rating", "Again", "--session", "S"});
  EXPECT_EQ(badRating.exitCode, 2);
  const QuivoResult badZone =
      runQuivo({"study", "new-count", "--state", state_.string(), "--time-zone", "Mars/Olympus"});
  EXPECT_EQ(badZone.exitCode, 2);
  EXPECT_EQ(readFile(state_), good);

  // Well-formed JSON that lacks the other fields of the state counts as unreadable data.
  writeFileAtomically(state_, "{\"schemaVersion\":1}");
  EXPECT_EQ(runQuivo({"study", "show", "--state", state_.string()}).exitCode, 3);
}

TEST_F(StudyCommandsTest, EndpointMigration) {
  // The local development address is replaced by the hosted one. Another address comes back
  // exactly as given, with its surrounding spaces kept.
  EXPECT_EQ(run({"endpoint", "migrate", "http://localhost:8787/"}).out,
            "{\"endpoint\":\"" + std::string(BackendEndpoint::hostedURL) + "\"}\n");
  EXPECT_EQ(run({"endpoint", "migrate", " https://api.example.com "}).out,
            "{\"endpoint\":\" https://api.example.com \"}\n");
}

TEST_F(StudyCommandsTest, SongInsightsAreSavedAndRated) {
  const auto save = [&](const std::string& song, const std::string& insight) {
    return runQuivo({"songs", "save-insight", "--state", state_.string(), "--catalog", songs,
                     "--song", song, "--insight", insight});
  };
  // Saving the same insight twice succeeds both times, and the second run prints false. Unknown
  // songs or insights are usage errors instead.
  EXPECT_EQ(save("morning-river", "savor-light").out, "{\"saved\":true}\n");
  EXPECT_EQ(save("morning-river", "savor-light").out, "{\"saved\":false}\n");
  EXPECT_EQ(save("no-such-song", "savor-light").exitCode, 2);
  EXPECT_EQ(save("morning-river", "no-such-insight").exitCode, 2);

  const auto rate = [&](const std::string& reviewID, const std::string& at) {
    // The ID joins song and insight with a colon, matching the pair saved above.
    return run({"songs", "rate", "--state", state_.string(), "--id", "morning-river:savor-light",
                "--rating", "again", "--review-id", reviewID, "--at", at, "--time-zone", zone})
        .out;
  };
  EXPECT_EQ(rate("R1", t0), "{\"rated\":true}\n");
  // A day later the insight is long due, so it is the repeated review ID that makes this call a
  // no-op.
  EXPECT_EQ(rate("R1", "2026-12-16T09:00:00+07:00"), "{\"rated\":false}\n");
  // Rating again at 09:00 makes the insight due after 600 seconds. At 09:05 R2 is too early, and
  // at 09:10 it counts. The refused attempt does not use up its ID, so the same R2 succeeds on the
  // second try.
  EXPECT_EQ(rate("R2", "2026-12-15T09:05:00+07:00"), "{\"rated\":false}\n") << "not due yet";
  EXPECT_EQ(rate("R2", "2026-12-15T09:10:00+07:00"), "{\"rated\":true}\n");

  const AppState stored = json::decode<AppState>(readFile(state_));
  ASSERT_EQ(stored.songLearning.savedInsights.size(), 1u);
  EXPECT_EQ(stored.songLearning.savedInsights[0].songTitle, "Morning on the River");
  EXPECT_EQ(stored.songLearning.reviews.size(), 2u);
}

TEST_F(StudyCommandsTest, PublishedSnapshotReachesTheWidgetAndIsKeptWhileUnchanged) {
  const fs::path container = directory_ / "container";
  const fs::path published = container / "widget-study.json";
  const StudySession session = start(t0);
  // These two ratings separate the words: remembered puts wake-up off until the next day, while
  // again brings breakfast back at 09:10. At 09:15 breakfast is due and comes first among the
  // cards.
  review("word-wake-up", "remembered", session.id, t0);
  review("word-breakfast", "again", session.id, t0);

  const std::string later = "2026-12-15T09:15:00+07:00";
  // Returns the snapshot decoded from standard output, which lets the tests compare what was
  // printed with what was stored in the container.
  const auto publish = [&](const std::string& at) {
    return json::decode<QuickPracticeSnapshot>(
        run({"snapshot", "build", "--state", state_.string(), "--content", content, "--at", at,
             "--publish", "--container", container.string()})
            .out);
  };
  const QuickPracticeSnapshot first = publish(later);
  EXPECT_EQ(readFile(published), json::encode(first));
  ASSERT_FALSE(first.cards.empty());
  EXPECT_EQ(first.cards[0].id, "word:word-breakfast") << "due again after 600 seconds";

  const QuivoResult timeline = run({"widget", "timeline", "--container", container.string(), "--at",
                                    later, "--time-zone", zone});
  const json::Element entry = json::parse(timeline.out)["entries"].at(0).value();
  // The same revision in the timeline shows that the widget read the published file, linking the
  // two commands through the container alone.
  EXPECT_EQ(std::string_view(entry["snapshot"]["revision"].get_string().value()), first.revision);
  EXPECT_NE(timeline.out.find("\"text\":\"breakfast\""), std::string::npos) << timeline.out;

  // Built again later with nothing changed: the stored file stays as it is.
  const std::string bytes = readFile(published);
  // The build time differs by five minutes, yet the revision must stay the same because the
  // content did not change. The command then prints the stored snapshot and not a newly dated one.
  const QuickPracticeSnapshot second = publish("2026-12-15T09:20:00+07:00");
  EXPECT_EQ(second.revision, first.revision);
  EXPECT_EQ(readFile(published), bytes);
  EXPECT_EQ(json::encode(second), bytes) << "what is printed is what the widget has";

  // A new review changes the content: a new revision is written.
  review("word-breakfast", "remembered", "S2", later);
  const QuickPracticeSnapshot third = publish(later);
  EXPECT_NE(third.revision, first.revision);
  EXPECT_EQ(readFile(published), json::encode(third));

  // Without --publish nothing is written.
  fs::remove(published);
  run({"snapshot", "build", "--state", state_.string(), "--content", content, "--at", later,
       "--container", container.string()});
  EXPECT_FALSE(fs::exists(published));
}

// A snapshot the store refuses leaves the widget with no snapshot (its empty
// state), not with the cards published before; the caller gets the error.
TEST_F(StudyCommandsTest, ARefusedPublishLeavesTheWidgetEmpty) {
  const fs::path container = directory_ / "container";
  const StudySession session = start(t0);
  review("word-breakfast", "again", session.id, t0);
  const std::string later = "2026-12-15T09:15:00+07:00";
  const auto publish = [&] {
    return runQuivo({"snapshot", "build", "--state", state_.string(), "--content", content,
                     "--at", later, "--publish", "--container", container.string()});
  };
  const auto timeline = [&] {
    return run({"widget", "timeline", "--container", container.string(), "--at", later,
                "--time-zone", zone})
        .out;
  };
  // Establishes that a usable card was on show. Without this, the later absence of breakfast would
  // prove nothing.
  ASSERT_EQ(publish().exitCode, 0);
  ASSERT_NE(timeline().find("\"text\":\"breakfast\""), std::string::npos);

  // A saved insight with an empty term makes a card the widget cannot use.
  AppState state = json::decode<AppState>(readFile(state_));
  // Just the insight's id is set, so its term stays empty. The state is written directly, going
  // round save-insight, which takes its insights from the catalog.
  state.songLearning.savedInsights.push_back({.id = "morning-river:blank",
                                              .songTitle = "Morning on the River",
                                              .insight = {.id = "blank"}});
  writeFileAtomically(state_, json::encode(state));
  const QuivoResult refused = publish();
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("term: empty"), std::string::npos) << refused.err;
  // The earlier file is removed, not left in place. The timeline command below still succeeds,
  // because it goes through run, but no longer shows the old card.
  EXPECT_FALSE(fs::exists(container / "widget-study.json"));
  const std::string shown = timeline();
  EXPECT_EQ(shown.find("\"text\":\"breakfast\""), std::string::npos) << shown;
}

// Every command that changes the learner state waits for the lock beside the
// state file, then proceeds.
TEST_F(StudyCommandsTest, StateChangesWaitForTheStateLock) {
  using namespace std::chrono_literals;
  // The order matters, since the commands share one state file: the rating needs the insight saved
  // by the command before it. Each command must also change the state, because the loop ends by
  // checking that the bytes differ.
  const std::vector<std::vector<std::string>> commands = {
      {"study", "start", "--state", state_.string(), "--content", content, "--at", t0,
       "--time-zone", zone},
      {"songs", "save-insight", "--state", state_.string(), "--catalog", songs, "--song",
       "morning-river", "--insight", "savor-light"},
      {"songs", "rate", "--state", state_.string(), "--id", "morning-river:savor-light", "--rating",
       "again", "--review-id", "R1", "--at", t0, "--time-zone", zone},
  };
  // The first command has not run yet, so the folder must be made here before the lock file can be
  // opened in it.
  fs::create_directories(state_.parent_path());
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    // The flock belongs to the open file description. O_CLOEXEC keeps the started tool from
    // inheriting the descriptor, as an inherited copy would hold the lock even after this side
    // closed its own.
    lc::UniqueFd held(
        ::open((state_.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    // The inode identifies the lock file when looking for a process blocked on it.
    struct ::stat lockFile {};
    ASSERT_EQ(::fstat(held.get(), &lockFile), 0);
    const std::string before = readFileIfPresent(state_).value_or("");

    // Atomic because the main thread polls it while the other thread runs. The plain result is not
    // read until after join, which makes the access ordered.
    std::atomic<bool> finished = false;
    QuivoResult result;
    std::thread changer([&] {
      result = runQuivo(command);
      finished = true;
    });
    // Polling ends as soon as a waiter appears, the command finishes or 60 seconds pass. The
    // checks after the loop then tell which of these happened, so a command that ignores the lock
    // fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!someoneWaitsForFlock(lockFile.st_ino) && !finished &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(someoneWaitsForFlock(lockFile.st_ino)) << "nothing blocked on the lock";
    EXPECT_FALSE(finished) << "the command did not wait for the lock";
    EXPECT_EQ(readFileIfPresent(state_).value_or(""), before);

    // Closing the descriptor releases the lock. This must come before join, because the thread is
    // waiting for a command that is itself waiting for this lock.
    held.reset();
    changer.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readFileIfPresent(state_).value_or(""), before) << "nothing was recorded";
  }
}

}  // namespace
}  // namespace lc
