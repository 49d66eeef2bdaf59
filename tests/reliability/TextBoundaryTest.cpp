// Text that is not UTF-8 never reaches a file: the library refuses to encode
// it (one error kind whatever the document), so a save fails before touching
// the old file, and the tool refuses such arguments with the usage exit code
// before reading or writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CliFixtures.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/phrases/detail/PhraseCatalogRepositoryJson.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LearningCore/songs/detail/SongCatalogRepositoryJson.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc::testing {
namespace {

namespace fs = std::filesystem;

// Passes one malformed string first to the repositories in process and then to the command line
// tool, and compares the files before and after. In UTF-8, 0xE9 opens a three-byte sequence, but a
// space follows it here, and 0xFF never occurs at all. Each test first stores valid data, so a
// refusal can be told from a missing file and damage to old content would show.
const std::string badText = "caf\xe9 \xff";

TEST(TextBoundaryTest, SavesRefuseTextThatIsNotUtf8AndKeepTheOldFile) {
  const TemporaryDirectory directory;

  const StateRepository states(directory / "learner.json");
  AppState state;
  ASSERT_TRUE(state.review("apple", Rating::again, "S", Instant{300}, Calendar::utc()));
  // One lock is held across both saves, so the second can fail only over the text and not over
  // locking.
  const StateLock lock = states.lock();
  states.save(state, lock);
  const std::string saved = readFile(directory / "learner.json");
  // The review itself accepts the text in memory, so the refusal has to come from encoding during
  // the save.
  ASSERT_TRUE(state.review(badText, Rating::again, "S", Instant{301}, Calendar::utc()));
  EXPECT_THROW(states.save(state, lock), json::EncodingError);
  EXPECT_EQ(readFile(directory / "learner.json"), saved);
  EXPECT_NO_THROW(static_cast<void>(states.load()));

  // The catalog is valid; the endpoint passed to the save is the only malformed text. The same
  // goes for the songs below.
  const auto phrases = PhraseCatalog::load(sourceFile("data/phrases.json"));
  const PhraseCatalogRepository phraseCache(directory / "phrases.json");
  EXPECT_THROW(static_cast<void>(phraseCache.save(phrases, badText, Instant{1})),
               json::EncodingError);
  // No earlier file exists at this path, so a refused first save must not create one.
  EXPECT_FALSE(fs::exists(directory / "phrases.json"));

  const auto songs = SongCatalog::decode(sourceFile("data/songs.json")).validated();
  const SongCatalogRepository songCache(directory / "songs.json");
  EXPECT_THROW(songCache.save(songs, badText), json::EncodingError);
  EXPECT_FALSE(fs::exists(directory / "songs.json"));
  // Only the refused saves' temporaries could be left, and none are: what
  // remains is the state and its writers' lock file.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(directory.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"learner.json", "learner.json.lock"}));
}

TEST(TextBoundaryTest, TheToolRefusesArgumentsThatAreNotUtf8BeforeTouchingFiles) {
  const TemporaryDirectory directory;
  const std::string state = (directory / "learner.json").string();
  // A valid review through the same tool shows that the options used below are right, leaving the
  // malformed text as the reason for exit code 2.
  ASSERT_EQ(runQuivo({"study", "review", "--state", state, "--word", "apple", "--rating", "again",
                      "--session", "S", "--at", "300"})
                .exitCode,
            0);
  writeFileAtomically(directory / "phrases-catalog.json", sourceFile("data/phrases.json"));
  writeFileAtomically(directory / "songs-catalog.json", sourceFile("data/songs.json"));
  // Taken after all the setup, so that any file created, changed or removed by a refused command
  // makes the final comparison differ.
  const auto before = recordTree(directory.path());

  // The malformed text stands in turn as a word, a session, an endpoint, part of a file path and a
  // bare argument. The path case names a file that does not exist, yet the error must be about the
  // encoding, which shows that the check comes before the file is opened.
  const std::vector<std::vector<std::string>> commands = {
      {"study", "review", "--state", state, "--word", badText, "--rating", "again", "--session",
       "S", "--at", "300"},
      {"study", "review", "--state", state, "--word", "apple", "--rating", "again", "--session",
       badText, "--at", "300"},
      {"phrases", "cache-save", "--cache", (directory / "cache.json").string(), "--endpoint",
       badText, (directory / "phrases-catalog.json").string()},
      {"songs", "cache-save", "--cache", (directory / "cache.json").string(), "--endpoint", badText,
       (directory / "songs-catalog.json").string()},
      {"study", "show", "--state", (directory / ("x" + badText)).string()},
      {"endpoint", "migrate", badText},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    const auto result = runQuivo(command);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("not valid UTF-8"), std::string::npos) << result.err;
  }
  EXPECT_EQ(recordTree(directory.path()), before);
  // The untouched state must still load through the tool.
  EXPECT_EQ(runQuivo({"study", "show", "--state", state}).exitCode, 0);
}

}  // namespace
}  // namespace lc::testing
