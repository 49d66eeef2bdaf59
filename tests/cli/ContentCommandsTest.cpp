/*
 * Runs the quivo tool on content bundles written to a temporary directory and checks its exit
 * code, standard output and standard error. Small JSON pieces are joined into a whole bundle,
 * saved, and passed by path to "content check", so the tests see just what a user of the command
 * sees. Exit code 0 means accepted, 1 refused by the content rules, 3 not decodable and 4 not
 * readable.
 */
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::runQuivo;

constexpr const char* wordJson =
    R"({"id":"w1","headword":"Run","partOfSpeech":"verb","meaningVi":"chạy","ipaUS":"/rʌn/",)"
    R"("exampleEn":"I run.","exampleVi":"Tôi chạy.","topicId":"t","level":"A1"})";

// `words` is pasted in as it stands, so it must be JSON objects joined by commas; an empty string
// gives an empty array. Words have to use topicId "t", the one vocabulary topic declared here.
std::string bundle(const std::string& words) {
  return R"({"schemaVersion":1,"vocabularyTopics":[{"id":"t","labelVi":"T"}],"words":[)" + words +
         R"(],"sentences":[],"topics":[]})";
}

TEST(ContentCommandsTest, CheckPrintsCountsOrRefuses) {
  testing::TemporaryDirectory directory;
  const auto valid = directory / "valid.json";
  // " run " equals "Run" once case and outer spaces are dropped, so two words count as one unique
  // headword. Their meanings differ, so this is no repeat.
  writeFileAtomically(valid, bundle(std::string(wordJson) + "," +
                                    R"({"id":"w2","headword":" run ","partOfSpeech":"",)"
                                    R"("meaningVi":"x","ipaUS":"x","exampleEn":"x",)"
                                    R"("exampleVi":"x","topicId":"t","level":"B1"})"));
  const auto result = runQuivo({"content", "check", valid.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            R"({"words":2,"uniqueWordCount":1,"sentences":0,"topics":0,"vocabularyTopics":1})"
            "\n");

  // An empty word list still decodes, so the refusal comes from the rules (1) and not from the
  // decoder (3).
  const auto empty = directory / "empty.json";
  writeFileAtomically(empty, bundle(""));
  const auto refused = runQuivo({"content", "check", empty.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  // Only the start is compared, because a detail line holding the temporary path follows.
  EXPECT_TRUE(refused.err.starts_with(
      "quivo: invalidContent: Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi.\n"))
      << refused.err;

  const auto broken = directory / "broken.json";
  writeFileAtomically(broken, R"({"schemaVersion":1})");
  const auto undecodable = runQuivo({"content", "check", broken.string()});
  EXPECT_EQ(undecodable.exitCode, 3);
  EXPECT_NE(undecodable.err.find("quivo: "), std::string::npos);

  EXPECT_EQ(runQuivo({"content", "check", (directory / "missing.json").string()}).exitCode, 4);
}

// A headword repeated with the same meaning (case and surrounding spaces
// aside) passes with a warning, and is refused under --strict; with another
// meaning it is a different word.
TEST(ContentCommandsTest, AHeadwordRepeatedWithTheSameMeaningIsWarnedOf) {
  testing::TemporaryDirectory directory;
  // The arguments are not escaped, so they must hold no quotes or backslashes.
  const auto word = [](const char* id, const char* headword, const char* meaning) {
    return std::string(R"({"id":")") + id + R"(","headword":")" + headword +
           R"(","partOfSpeech":"verb","meaningVi":")" + meaning +
           R"(","ipaUS":"x","exampleEn":"x","exampleVi":"x","topicId":"t","level":"A1"})";
  };
  const auto file = directory / "content.json";
  writeFileAtomically(
      file, bundle(word("w1", "Run", "chạy") + "," + word("w2", "run", "điều hành") + "," +
                   word("w3", " RUN ", "chạy")));
  const auto warned = runQuivo({"content", "check", file.string()});
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find(
                R"(words[2] "w3".headword: " RUN " repeats words[0] "w1" with the same meaningVi)"),
            std::string::npos)
      << warned.err;
  // "w2" shares the headword but has another meaning, so the warning must not mention its id.
  EXPECT_EQ(warned.err.find("\"w2\""), std::string::npos) << warned.err;
  EXPECT_EQ(runQuivo({"content", "check", file.string(), "--strict"}).exitCode, 1);

  writeFileAtomically(file,
                      bundle(word("w1", "Run", "chạy") + "," + word("w2", "run", "điều hành")));
  const auto clean = runQuivo({"content", "check", file.string(), "--strict"});
  EXPECT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
}

// A lone surrogate escape is not text: the file is refused with the line and
// column of the escape.
TEST(ContentCommandsTest, ALoneSurrogateIsPlacedByLineAndColumn) {
  testing::TemporaryDirectory directory;
  const auto file = directory / "content.json";
  std::string text = bundle(wordJson);
  // The doubled backslash puts the six characters of a JSON escape into the file, not an encoded
  // surrogate.
  text.replace(text.find("I run."), 6, "I run\\ud800.");
  text.insert(text.find("\"words\""), "\n");
  writeFileAtomically(file, text);
  const auto refused = runQuivo({"content", "check", file.string()});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_NE(refused.err.find("content.json:2:"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("lone high surrogate"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace lc
