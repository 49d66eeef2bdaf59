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

std::string bundle(const std::string& words) {
  return R"({"schemaVersion":1,"vocabularyTopics":[{"id":"t","labelVi":"T"}],"words":[)" + words +
         R"(],"sentences":[],"topics":[]})";
}

TEST(ContentCommandsTest, CheckPrintsCountsOrRefuses) {
  testing::TemporaryDirectory directory;
  const auto valid = directory / "valid.json";
  writeFileAtomically(valid, bundle(std::string(wordJson) + "," +
                                    R"({"id":"w2","headword":" run ","partOfSpeech":"",)"
                                    R"("meaningVi":"x","ipaUS":"x","exampleEn":"x",)"
                                    R"("exampleVi":"x","topicId":"t","level":"B1"})"));
  const auto result = runQuivo({"content", "check", valid.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            R"({"words":2,"uniqueWordCount":1,"sentences":0,"topics":0,"vocabularyTopics":1})"
            "\n");

  const auto empty = directory / "empty.json";
  writeFileAtomically(empty, bundle(""));
  const auto refused = runQuivo({"content", "check", empty.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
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

}  // namespace
}  // namespace lc
