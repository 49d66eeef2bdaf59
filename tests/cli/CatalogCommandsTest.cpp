// The phrase, word and cache commands of quivo, run as a separate process
// over the project's sample catalogs.
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::runQuivo;
using testing::TemporaryDirectory;

// The tests only read these samples and write to temporary directories. The counts, ids and orders
// expected below come from them, so an edit to a sample may need a matching edit here.
const std::string phrasesFile = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";
const std::string songsFile = std::string(QUIVO_SOURCE_DIR) + "/data/songs.json";
const std::string contentFile = std::string(QUIVO_SOURCE_DIR) + "/data/content-bundle.json";

TEST(PhraseCommandsTest, CheckSearchAndShow) {
  const auto check = runQuivo({"phrases", "check", phrasesFile});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out, "{\"topics\":5,\"phrases\":33}\n");

  // The phrase's Vietnamese text is "Dạo này thế nào?". The query has outer spaces, capitals and
  // no accent on its second word, so it matches only if all three differences are ignored.
  const auto search =
      runQuivo({"phrases", "search", phrasesFile, "--query", " Dạo NAY ", "--topic", "greetings"});
  EXPECT_EQ(search.exitCode, 0) << search.err;
  EXPECT_EQ(search.out, "[\"phrase-how-s-it-going\"]\n");

  // The bookmarks are given in the opposite order to the expected result, which shows that the
  // output does not follow the order of the options.
  const auto saved = runQuivo({"phrases", "search", phrasesFile, "--saved-only", "--bookmark",
                               "phrase-long-time-no-see", "--bookmark", "phrase-how-s-it-going"});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.out, "[\"phrase-how-s-it-going\",\"phrase-long-time-no-see\"]\n");

  const auto show = runQuivo({"phrases", "show", phrasesFile, "--id", "phrase-how-s-it-going"});
  EXPECT_EQ(show.exitCode, 0) << show.err;
  // One unbroken string is searched for, so it fixes the order of these keys as well as their
  // values. The embed link is the reel link placed in the player's href parameter.
  EXPECT_NE(
      show.out.find(
          R"("facebookReelURL":"https://www.facebook.com/reel/184302957711/",)"
          R"("reelURL":"https://www.facebook.com/reel/184302957711/",)"
          R"("reelEmbedURL":"https://www.facebook.com/plugins/video.php?href=https://www.facebook.com/reel/184302957711/&show_text=false&autoplay=false",)"
          R"("exampleSentence":{"id":"phrase-how-s-it-going-example",)"),
      std::string::npos)
      << show.out;

  // A phrase without a reel leaves the key out altogether, where a null value would still contain
  // the name and fail the search.
  const auto noReel = runQuivo({"phrases", "show", phrasesFile, "--id", "phrase-long-time-no-see"});
  EXPECT_EQ(noReel.exitCode, 0) << noReel.err;
  EXPECT_EQ(noReel.out.find("reelURL"), std::string::npos) << noReel.out;
  EXPECT_NE(noReel.out.find("\"level\":\"Mẫu câu\""), std::string::npos) << noReel.out;

  // An unknown id gets exit code 2 and prints nothing on standard output.
  const auto unknown = runQuivo({"phrases", "show", phrasesFile, "--id", "phrase-nope"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.out.empty());
}

TEST(PhraseCommandsTest, RefusalsMapToExitCodes) {
  TemporaryDirectory directory;
  const auto badVersion = directory / "v2.json";
  // The document has both lists, so the version number is the only reason to refuse it.
  writeFileAtomically(badVersion, R"({"schemaVersion":2,"topics":[],"phrases":[]})");
  const auto refused = runQuivo({"phrases", "check", badVersion.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.starts_with("quivo: unsupportedVersion: ")) << refused.err;

  const auto missingKey = directory / "missing.json";
  // Here the version is accepted but the phrases key is absent, which gives 3, while a file that
  // does not exist gives 4.
  writeFileAtomically(missingKey, R"({"schemaVersion":1,"topics":[]})");
  EXPECT_EQ(runQuivo({"phrases", "check", missingKey.string()}).exitCode, 3);
  EXPECT_EQ(runQuivo({"phrases", "check", (directory / "absent.json").string()}).exitCode, 4);
}

TEST(PhraseCommandsTest, CacheSaveAndLoad) {
  TemporaryDirectory directory;
  // The test does not create the inner cache directory, so saving has to do it.
  const std::string cache = (directory / "cache" / "phrases.json").string();
  // The time is stored in seconds since 2001: 08:30 UTC on that day is 1797323400 in Unix seconds,
  // less 978307200, which gives 819016200.
  const auto saved =
      runQuivo({"phrases", "cache-save", "--cache", cache, "--endpoint", "https://api.example.com",
                phrasesFile, "--at", "2026-12-15T08:30:00Z"});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_TRUE(saved.out.starts_with(
      R"({"endpoint":"https://api.example.com","syncedAt":819016200,"catalog":{"schemaVersion":1,)"))
      << saved.out;

  const auto loaded = runQuivo(
      {"phrases", "cache-load", "--cache", cache, "--endpoint", "https://api.example.com"});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  // Loading must print exactly what saving printed, including the sync time given then.
  EXPECT_EQ(loaded.out, saved.out);

  // Only the final slash differs from the saved endpoint, and that is enough for the cache to
  // count as another server's.
  const auto foreign = runQuivo(
      {"phrases", "cache-load", "--cache", cache, "--endpoint", "https://api.example.com/"});
  EXPECT_EQ(foreign.out, "null\n");
}

TEST(SongCacheCommandsTest, CacheSaveAndLoad) {
  TemporaryDirectory directory;
  const std::string cache = (directory / "songs-cache.json").string();
  // Nothing has been saved yet. A missing cache is an ordinary answer, null with exit code 0, not
  // a file error.
  const auto none = runQuivo({"songs", "cache-load", "--cache", cache, "--endpoint", "e"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "null\n");

  const auto saved =
      runQuivo({"songs", "cache-save", "--cache", cache, "--endpoint", "e", songsFile});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  // Unlike the phrase cache, the song cache prints the catalog itself, with no endpoint or sync
  // time around it.
  EXPECT_TRUE(saved.out.starts_with(R"({"schemaVersion":1,"songs":[)")) << saved.out;
  const auto loaded = runQuivo({"songs", "cache-load", "--cache", cache, "--endpoint", "e"});
  EXPECT_EQ(loaded.out, saved.out);
}

TEST(WordCommandsTest, SearchDoesNotTrimOrMapDStroke) {
  const auto all = runQuivo({"words", "search", contentFile, "--level", "A1", "--category", "daily",
                             "--query", "thuc day"},
                            {"LANG=en_US.UTF-8"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out, "[\"word-wake-up\"]\n");

  // The result follows neither the order of the bookmarks nor the alphabet, so sorting the ids
  // would break this.
  const auto saved = runQuivo({"words", "search", contentFile, "--saved-only", "--bookmark",
                               "word-neighbor", "--bookmark", "word-wake-up"});
  EXPECT_EQ(saved.out, "[\"word-wake-up\",\"word-neighbor\"]\n");

  // The same query as above with a space at each end and no filters. Dropping filters cannot
  // remove a match, so the spaces alone empty the result; phrase search, by contrast, ignores
  // them.
  const auto padded = runQuivo({"words", "search", contentFile, "--query", " thuc day "});
  EXPECT_EQ(padded.out, "[]\n");
}

}  // namespace
}  // namespace lc
