/*
 * Runs the "songs" commands of the tool on a small two-line catalog and compares their output and
 * exit codes. SetUp writes the catalog afresh before each test, and the commands read it by path:
 * check counts songs, cue finds the lyric at a time, and mask blanks out words by percentage and
 * seed. The second test covers refused documents and bad arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::runQuivo;

// The cues touch at 2000 ms, and only c2 has a meaningVi. The texts carry a curly and a straight
// apostrophe, so masking has to treat both as part of a word.
constexpr const char* catalogJson =
    R"({"schemaVersion":1,"songs":[{"id":"s1","title":"Song","artist":"Singer",)"
    R"("durationMs":5000,"lyrics":[)"
    R"({"id":"c1","startMs":1000,"endMs":2000,"textEn":"Hello world, it’s me"},)"
    R"({"id":"c2","startMs":2000,"endMs":3000,"textEn":"Rock'n'roll all night","meaningVi":"Đêm"}],)"
    R"("insights":[]}]})";

class SongCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { writeFileAtomically(catalog_, catalogJson); }
  testing::TemporaryDirectory directory_;
  std::filesystem::path catalog_ = directory_ / "songs.json";
};

TEST_F(SongCommandsTest, CheckCueAndMask) {
  auto result = runQuivo({"songs", "check", catalog_.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "{\"songs\":1}\n");

  // 2500 lies within c2, from 2000 to 3000. Before the first cue, as at -5, the answer is null
  // with no error.
  result = runQuivo({"songs", "cue", catalog_.string(), "--song", "s1", "--at", "2500"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            R"({"id":"c2","startMs":2000,"endMs":3000,"textEn":"Rock'n'roll all night",)"
            R"("meaningVi":"Đêm"})"
            "\n");
  result = runQuivo({"songs", "cue", catalog_.string(), "--song", "s1", "--at", "-5"});
  EXPECT_EQ(result.out, "null\n");

  result = runQuivo(
      {"songs", "mask", catalog_.string(), "--song", "s1", "--percent", "50", "--seed", "42"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Seed 42 blanks 3 of 4 words in c1 and 1 of 3 in c2, so the 50 percent is not met line by line.
  // "Rock'n'roll" and "it’s" each become a single blank, and the comma stays.
  EXPECT_EQ(result.out, R"({"c1":"____ world, ____ ____","c2":"____ all night"})"
                        "\n");
}

TEST_F(SongCommandsTest, RefusalsAndUsageErrors) {
  const auto invalid = directory_ / "invalid.json";
  // The songs commands report a wrong schemaVersion as invalidContent, where "content check" says
  // unsupportedVersion.
  writeFileAtomically(invalid, R"({"schemaVersion":2,"songs":[]})");
  for (const std::string command : {"check", "cue", "mask"}) {
    std::vector<std::string> arguments{"songs", command, invalid.string()};
    // Each command gets the options it requires; without them a usage error (2) could hide the
    // refusal of the file (1).
    if (command != "check") arguments.insert(arguments.end(), {"--song", "s1"});
    if (command == "cue") arguments.insert(arguments.end(), {"--at", "0"});
    if (command == "mask") arguments.insert(arguments.end(), {"--percent", "1", "--seed", "1"});
    const auto result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 1) << command;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(
        "quivo: invalidContent: Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi.\n"))
        << result.err;
  }

  const auto undecodable = directory_ / "undecodable.json";
  writeFileAtomically(undecodable, R"({"schemaVersion":1,"songs":[{"id":"s1"}]})");
  auto result = runQuivo({"songs", "check", undecodable.string()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("songs[0]"), std::string::npos) << result.err;

  result = runQuivo({"songs", "cue", catalog_.string(), "--song", "nope", "--at", "0"});
  EXPECT_EQ(result.exitCode, 2);
  result = runQuivo({"songs", "cue", catalog_.string(), "--song", "s1", "--at", "soon"});
  EXPECT_EQ(result.exitCode, 2);
  // A seed is an unsigned 64-bit number: a sign, trailing letters and 2^64, one above the largest
  // value, are usage errors.
  for (const std::string seed : {"-1", "18446744073709551616", "1x", ""}) {
    result = runQuivo(
        {"songs", "mask", catalog_.string(), "--song", "s1", "--percent", "50", "--seed", seed});
    EXPECT_EQ(result.exitCode, 2) << seed;
  }
  // The largest seed, 2^64 - 1, is accepted. At 100 percent every word is blanked, so the expected
  // text does not depend on the seed.
  result = runQuivo({"songs", "mask", catalog_.string(), "--song", "s1", "--percent", "100",
                     "--seed", "18446744073709551615"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, R"({"c1":"____ ____, ____ ____","c2":"____ ____ ____"})"
                        "\n");
}

}  // namespace
}  // namespace lc
