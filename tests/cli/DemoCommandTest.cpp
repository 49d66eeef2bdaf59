// quivo demo runs the whole loop in a directory of its own and leaves its
// pictures there; it refuses to write into a directory that holds files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using lc::testing::runQuivo;

TEST(DemoCommandTest, RunsToCompletionAndDrawsEveryStage) {
  lc::testing::TemporaryDirectory directory;
  const fs::path out = directory / "demo";
  const auto result = runQuivo({"demo", "--out", out.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("Done."), std::string::npos) << result.out;
  for (const char* stage : {"timeline", "revealed", "next"}) {
    for (const char* picture : {"small-light", "small-dark", "medium-light", "medium-dark"}) {
      const fs::path file = out / "pictures" / (std::string(stage) + "-" + picture + ".png");
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
      EXPECT_NE(result.out.find(file.string()), std::string::npos) << file;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(out / "learner-state.json"));
  EXPECT_TRUE(fs::is_regular_file(out / "container" / "widget-study.json"));
  // The reveal tap was recorded in the widget's own file.
  EXPECT_TRUE(fs::is_regular_file(out / "container" / "widget-interaction.json"));
  EXPECT_NE(result.out.find("with its meaning"), std::string::npos) << result.out;
}

TEST(DemoCommandTest, LeavesADirectoryWithFilesAlone) {
  lc::testing::TemporaryDirectory directory;
  lc::writeFileAtomically(directory / "learner-state.json", "{}");
  const auto result = runQuivo({"demo", "--out", directory.path().string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(lc::readFile(directory / "learner-state.json"), "{}");
}

}  // namespace
