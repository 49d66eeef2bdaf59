/*
 * Runs the speaking commands through runQuivo and compares exit code, standard output and error
 * text with fixed expectations. The segments tests feed command-line ranges, first ones that must
 * yield three text pieces and then ones that must be refused. The scores test writes small JSON
 * files into a temporary directory and passes their paths to the tool, so decoding and file errors
 * are exercised along with the verdict.
 */
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::runQuivo;

TEST(SpeakingCommandsTest, SegmentsSplitsAroundTheSpokenSpan) {
  struct Case {
    std::vector<std::string> arguments;
    const char* out;
  };
  // A range outside the text gives an empty active part, not an error. The emoji is one code point
  // but two UTF-16 units, so length 1 at offset 3 covers just part of it and the character stays
  // whole in before. In the last row start plus length exceeds the signed 64-bit range, so the end
  // cannot be found by plain addition.
  const Case cases[] = {
      {{"--text", "Hello world", "--start", "6", "--length", "5"},
       R"({"before":"Hello ","active":"world","after":""})"},
      {{"--text", "Hello world"}, R"({"before":"Hello world","active":"","after":""})"},
      {{"--text", "hi \U0001F600!", "--start", "3", "--length", "1"},
       R"({"before":"hi )"
       "\U0001F600"
       R"(!","active":"","after":""})"},
      {{"--text", "Hello", "--start", "-1", "--length", "9223372036854775807"},
       R"({"before":"Hello","active":"","after":""})"},
      {{"--text", "Hello", "--start", "9223372036854775807", "--length", "9223372036854775807"},
       R"({"before":"Hello","active":"","after":""})"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"speaking", "segments"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::string(c.out) + "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(SpeakingCommandsTest, SegmentsRefusesIncompleteOrMalformedRanges) {
  // Start and length must come together, as decimal numbers that fit 64 bits, with text that is
  // valid UTF-8.
  const std::vector<std::string> bad[] = {
      {"--text", "Hello", "--start", "1"},
      {"--text", "Hello", "--length", "1"},
      {"--text", "Hello", "--start", "one", "--length", "1"},
      {"--text", "Hello", "--start", "0x1", "--length", "1"},
      {"--text", "Hello", "--start", "1", "--length", "99999999999999999999"},
      {"--text", "\xff\xfe", "--start", "0", "--length", "1"},
      {"--start", "0", "--length", "1"},
  };
  for (const auto& arguments : bad) {
    std::vector<std::string> all = {"speaking", "segments"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = runQuivo(all);
    EXPECT_EQ(result.exitCode, 2) << arguments[1];
    EXPECT_EQ(result.out, "");
    // Searching backwards from position 0 can match just at the beginning, so this is a prefix
    // check.
    EXPECT_EQ(result.err.rfind("quivo: ", 0), 0u) << result.err;
  }
}

TEST(SpeakingCommandsTest, ScoresChecksAnAssessmentFile) {
  const testing::TemporaryDirectory directory;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    writeFileAtomically(directory / name, bytes);
    return (directory / name).string();
  };
  // The closing brace is left off so that each file can append its own fields.
  const std::string head =
      R"({"requestId":"R","provider":"azure","rubricVersion":"1","status":"ok")";
  const std::string good = write("good.json", head + R"(,"accuracy":100,"prosody":-0.0})");
  const std::string bad =
      write("bad.json", head + R"(,"words":[{"word":"a","accuracy":-1,"errorType":"x"}]})");
  const std::string broken = write("broken.json", R"({"requestId":"R"})");

  auto result = runQuivo({"speaking", "scores", good});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "{\"hasValidScores\":true}\n");
  result = runQuivo({"speaking", "scores", bad});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "{\"hasValidScores\":false}\n");
  // A file lacking required fields exits with 3 and names the field, while a missing file exits
  // with 4. Scores out of range, as in bad.json, are still a successful run that prints false.
  result = runQuivo({"speaking", "scores", broken});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("provider"), std::string::npos) << result.err;
  result = runQuivo({"speaking", "scores", (directory / "absent.json").string()});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_NE(result.err.find("absent.json"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lc
