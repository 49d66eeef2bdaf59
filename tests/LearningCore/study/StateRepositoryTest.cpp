#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/study/StateRepository.h"
#include "StudyFixtures.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::hanoi;
using testing::TemporaryDirectory;

// A stored state document built from the pieces the checks look at.
std::string storedState(const std::string& schemaVersion, const std::string& dailyGoal,
                        const std::string& sessionMember, const std::string& attempts) {
  StudySettings settings;
  std::string settingsJson = json::encode(settings);
  settingsJson.replace(settingsJson.find("\"dailyGoal\":5"), 13, "\"dailyGoal\":" + dailyGoal);
  return R"({"schemaVersion":)" + schemaVersion + R"(,"settings":)" + settingsJson +
         R"(,"bookmarks":[],"progress":{},"reviews":[])" + sessionMember + R"(,"attempts":)" +
         attempts + "}";
}

std::string attempt(const std::string& id, const std::string& resultMember) {
  return R"({"id":")" + id +
         R"(","exerciseID":"e","title":"t","mode":"scripted",)"
         R"("createdAt":100,"duration":3.5,"status":"completed")" +
         resultMember + R"(,"locale":"en-US"})";
}

std::string result(const std::string& accuracy) {
  return R"(,"result":{"requestId":"r","accuracy":)" + accuracy +
         R"(,"provider":"p","rubricVersion":"1","status":"ok"})";
}

AppState loadFrom(const fs::path& file, const std::string& bytes) {
  writeFileAtomically(file, bytes);
  return StateRepository(file).load();
}

TEST(StateRepositoryTest, NoFileGivesANewStateAndWritesNothing) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "nested/state.json";
  const AppState state = StateRepository(file).load();
  EXPECT_EQ(json::encode(state), json::encode(AppState{}));
  EXPECT_FALSE(fs::exists(directory / "nested"));
}

TEST(StateRepositoryTest, RefusesStoredValuesItCannotWorkWithAndLeavesTheFileAlone) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  const std::string threeWords = R"(,"session":{"id":"S","wordIDs":["a","b","c"],"cursor":)";
  struct Case {
    const char* name;
    std::string document;
    LearningError::Case error;
  };
  const Case cases[] = {
      {"version 2", storedState("2", "5", "", "[]"), LearningError::unsupportedVersion},
      {"version 0", storedState("0", "5", "", "[]"), LearningError::unsupportedVersion},
      // The version is checked first, before the other refusals.
      {"version and goal", storedState("2", "20", "", "[]"), LearningError::unsupportedVersion},
      {"goal 20", storedState("1", "20", "", "[]"), LearningError::invalidState},
      {"goal 7", storedState("1", "7", "", "[]"), LearningError::invalidState},
      {"cursor -1", storedState("1", "10", threeWords + "-1}", "[]"), LearningError::invalidState},
      {"cursor 4 of 3", storedState("1", "10", threeWords + "4}", "[]"),
       LearningError::invalidState},
      {"score 100.5",
       storedState("1", "15", "",
                   "[" + attempt("a1", "") + "," + attempt("a2", result("100.5")) + "]"),
       LearningError::invalidState},
      {"score -1", storedState("1", "15", "", "[" + attempt("a1", result("-1")) + "]"),
       LearningError::invalidState},
  };
  for (const Case& c : cases) {
    writeFileAtomically(file, c.document);
    try {
      static_cast<void>(StateRepository(file).load());
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const LearningError& error) {
      EXPECT_EQ(error.which(), c.error) << c.name;
      if (c.error == LearningError::invalidState) {
        EXPECT_STREQ(error.what(),
                     "Không thể đọc dữ liệu học. Hãy giữ lại dữ "
                     "liệu và thử mở lại ứng dụng.");
      } else {
        EXPECT_STREQ(error.what(),
                     "Dữ liệu dùng phiên bản mới hơn. Hãy cập "
                     "nhật ứng dụng; dữ liệu cũ vẫn "
                     "được giữ lại.");
      }
    }
    EXPECT_EQ(readFile(file), c.document) << c.name << ": file changed";
  }
}

TEST(StateRepositoryTest, AcceptsTheEdgesOfWhatItChecksAndKeepsValuesAsStored) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  std::string document =
      storedState("1", "10", R"(,"session":{"id":"S","wordIDs":["a","b","c"],"cursor":3})",
                  "[" + attempt("a1", "") + "," + attempt("a2", result("100")) + "]");
  document.replace(document.find(std::string(BackendEndpoint::hostedURL)),
                   BackendEndpoint::hostedURL.size(), "http://localhost:8787");
  const AppState state = loadFrom(file, document);
  EXPECT_EQ(state.settings.dailyGoal, 10);
  EXPECT_TRUE(state.session->completed());
  EXPECT_EQ(state.attempts.size(), 2u);
  EXPECT_EQ(state.settings.backendURL, "http://localhost:8787") << "loading never migrates";
  EXPECT_TRUE(state.phraseBookmarks.empty());
  EXPECT_TRUE(state.songLearning.savedInsights.empty());
  EXPECT_EQ(readFile(file), document);
}

TEST(StateRepositoryTest, UndecodableAndUnreadableFilesPassTheirErrorsOn) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  std::string withoutAttempts = storedState("1", "5", "", "[]");
  withoutAttempts.replace(withoutAttempts.find("\"attempts\""), 10, "\"other\"");
  EXPECT_THROW(static_cast<void>(loadFrom(file, withoutAttempts)), json::DecodingError);
  EXPECT_THROW(static_cast<void>(loadFrom(file, "{not json")), json::DecodingError);
  EXPECT_EQ(readFile(file), "{not json");

  fs::create_directory(directory / "dir.json");
  EXPECT_THROW(static_cast<void>(StateRepository(directory / "dir.json").load()),
               fs::filesystem_error);
}

AppState richState() {
  AppState state;
  state.settings.level = "B1";
  state.settings.dailyGoal = 15;
  state.settings.theme = AppTheme::dark;
  state.bookmarks = {"w3", "w1"};
  state.phraseBookmarks = {"p1"};
  const Instant now = at("2026-12-15T09:00:00+07:00");
  state.session = StudySession::make({"w1", "w2", "w3"});
  state.review("w1", Rating::remembered, state.session->id, now, hanoi());
  state.review("w2", Rating::again, state.session->id, now + 0.25, hanoi());
  state.attempts.push_back(json::decode<SpeakingAttempt>(attempt("a1", result("88.5"))));
  state.songLearning.localMediaFiles["s1"] = "s1.mp3";
  state.songLearning.savedInsights.push_back(
      {.id = "s1:i1",
       .songTitle = "Song",
       .insight = {.id = "i1", .cueID = "c1", .term = "t", .meaningVi = "m"}});
  state.songLearning.rate("s1:i1", Rating::hard, "R1", now, hanoi());
  return state;
}

TEST(StateRepositoryTest, SaveThenLoadGivesBackTheSameStateInAPrivateFile) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "a/b/state.json";
  const StateRepository repository(file);
  const AppState state = richState();
  repository.save(state);

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string bytes = readFile(file);
  EXPECT_EQ(bytes, json::encode(state)) << "compact, in the writer's key order";

  const AppState loaded = repository.load();
  EXPECT_EQ(loaded.settings, state.settings);
  EXPECT_EQ(loaded.bookmarks, state.bookmarks);
  EXPECT_EQ(loaded.progress, state.progress);
  EXPECT_EQ(loaded.reviews, state.reviews);
  EXPECT_EQ(loaded.session, state.session);
  EXPECT_EQ(loaded.attempts, state.attempts);
  EXPECT_EQ(loaded.songLearning.savedInsights, state.songLearning.savedInsights);
  EXPECT_EQ(loaded.songLearning.progress, state.songLearning.progress);
  EXPECT_EQ(json::encode(loaded), bytes);

  // Saving again replaces the file; nothing else is left in the directory.
  AppState changed = loaded;
  changed.bookmarks.insert("w9");
  repository.save(changed);
  EXPECT_EQ(repository.load().bookmarks.count("w9"), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}

TEST(StateRepositoryTest, SaveWritesAStateTheLoadWouldRefuse) {
  const TemporaryDirectory directory;
  const StateRepository repository(directory / "state.json");
  AppState state;
  state.settings.dailyGoal = 7;
  repository.save(state);
  EXPECT_THROW(static_cast<void>(repository.load()), LearningError);
}

TEST(StateRepositoryTest, AFailedSaveKeepsThePreviousFileWhole) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  const StateRepository repository(file);
  repository.save(AppState{});
  const std::string previous = readFile(file);

  // The file-size limit makes the write of the large new state fail midway.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = previous.size() + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(repository.save(richState()), fs::filesystem_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(readFile(file), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 1);

  // A directory that cannot be created: nothing written, the error passed on.
  writeFileAtomically(directory / "blocker", "x");
  EXPECT_THROW(StateRepository(directory / "blocker/state.json").save(AppState{}),
               fs::filesystem_error);
  EXPECT_EQ(readFile(directory / "blocker"), "x");
}

}  // namespace
}  // namespace lc
