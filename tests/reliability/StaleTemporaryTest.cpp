// Temporaries left by killed writers are removed by the next write of the
// same file, but never one a live writer still holds, never another file's,
// and never anything that is not a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

std::vector<std::string> temporariesOf(const fs::path& file) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(temporaryPrefix(file))) names.push_back(name);
  }
  return names;
}

UniqueFd createFile(const fs::path& path, const std::string& bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  EXPECT_TRUE(fd.valid()) << path;
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

TEST(StaleTemporaryTest, NextWriteRemovesAbandonedTemporariesAndKeepsHeldOnes) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "state.json";
  const std::string prefix = temporaryPrefix(file);

  // Two abandoned temporaries (no process holds them) and one whose writer
  // is still at work: it holds the writer's flock.
  createFile(directory / (prefix + "DEAD-1"), "{\"half");
  createFile(directory / (prefix + "DEAD-2"), "");
  UniqueFd live = createFile(directory / (prefix + "LIVE"), "{\"in progress");
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);
  // Look-alikes that are not temporaries of this file.
  createFile(directory / ".other.json.tmp-DEAD", "x");
  createFile(directory / "state.json.tmp-DEAD", "x");
  fs::create_directory(directory / (prefix + "DIRECTORY"));
  fs::create_symlink(directory / "target", directory / (prefix + "LINK"));
  createFile(directory / "target", "keep");

  writeFileAtomically(file, "{\"v\":1}");

  EXPECT_EQ(readFile(file), "{\"v\":1}");
  std::vector<std::string> left = temporariesOf(file);
  std::ranges::sort(left);
  EXPECT_EQ(left,
            (std::vector<std::string>{prefix + "DIRECTORY", prefix + "LINK", prefix + "LIVE"}));
  EXPECT_TRUE(fs::exists(directory / ".other.json.tmp-DEAD"));
  EXPECT_TRUE(fs::exists(directory / "state.json.tmp-DEAD"));
  EXPECT_EQ(readFile(directory / "target"), "keep");

  // Once its writer is gone, the held one goes too.
  live.reset();
  writeFileAtomically(file, "{\"v\":2}");
  left = temporariesOf(file);
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{prefix + "DIRECTORY", prefix + "LINK"}));
}

TEST(StaleTemporaryTest, ConcurrentWritersOfOneFileNeverReapEachOther) {
  // Writers in separate processes replace one file while each also cleans
  // up: no write may fail because another writer took its temporary.
  const TemporaryDirectory directory;
  const fs::path file = directory / "shared.json";
  std::vector<pid_t> children;
  for (int writer = 0; writer < 4; ++writer) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < 150; ++i) {
          writeFileAtomically(
              file, "{\"writer\":" + std::to_string(writer) + ",\"i\":" + std::to_string(i) + "}");
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }
  EXPECT_TRUE(temporariesOf(file).empty());
  EXPECT_TRUE(readFile(file).ends_with(",\"i\":149}"));
}

}  // namespace
}  // namespace lc
