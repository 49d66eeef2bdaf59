/*
 * Checks file writes that replace a target whole or leave it untouched, and reads that are bounded
 * by size, reuse buffers or tolerate absence. Each test builds its own TemporaryDirectory and sets
 * up its files there, mostly through writeFileAtomically, so the read tests rely on that writer
 * working. Refusal for size and absence come back as empty results, while other failures are
 * expected as filesystem_error. One test also changes the process's file-size limit and must put
 * it back before anything else writes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Files.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// Lists a directory by name so that a test can prove no temporary file was left. Directory
// iteration has no specified order, hence the sort before comparing.
std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilesTest, AtomicWriteCreatesParentsReplacesAndUsesMode0600) {
  const TemporaryDirectory directory;
  const fs::path target = directory / "a/b/state.json";
  // The first write has to create both a and b; the second finds the target present and has to
  // replace it.
  writeFileAtomically(target, "first");
  writeFileAtomically(target, "second");
  EXPECT_EQ(readFile(target), "second");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask 0777 strips the file type from st_mode and keeps the permission bits; 0600 lets only
  // the owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"state.json"});
}

// A write that fails midway (the file-size limit makes write() fail with
// EFBIG) leaves the old file byte for byte and no temporary behind.
TEST(FilesTest, FailedAtomicWriteLeavesTargetIntactAndNoTemporary) {
  const TemporaryDirectory directory;
  const fs::path target = directory / "state.json";
  writeFileAtomically(target, "old contents");

  // Crossing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, write() returns the error that the test wants to see.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be
  // restored without extra privileges.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // EXPECT lets the test run on after a failure, so the limit is restored either way. An ASSERT
  // here would return early and leave later tests with 16-byte files.
  EXPECT_THROW(writeFileAtomically(target, std::string(1000, 'x')), fs::filesystem_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(readFile(target), "old contents");
  EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"state.json"});
}

TEST(FilesTest, AtomicWriteIntoAFileInPlaceOfADirectoryFails) {
  const TemporaryDirectory directory;
  writeFileAtomically(directory / "blocker", "x");
  // The parent path names a regular file, so no directory can be created there and the write has
  // to throw.
  EXPECT_THROW(writeFileAtomically(directory / "blocker/state.json", "y"), fs::filesystem_error);
}

TEST(FilesTest, BoundedReadRefusesOversizedFilesWithoutReadingThem) {
  const TemporaryDirectory directory;
  const fs::path file = directory / "widget-study.json";
  writeFileAtomically(file, std::string(100, 'a'));
  // The bound is inclusive: 100 bytes pass a limit of 100, and a limit of 99 gives an empty result
  // rather than an exception.
  EXPECT_EQ(readFileBounded(file, 100)->size(), 100u);
  EXPECT_FALSE(readFileBounded(file, 99));

  // A sparse file of 8 GiB: refused at once, which reading it whole could not be.
  const fs::path sparse = directory / "sparse.json";
  { std::ofstream(sparse).put('x'); }
  // The ull suffix matters, as 8 << 30 does not fit a 32-bit int.
  fs::resize_file(sparse, 8ull << 30);
  EXPECT_FALSE(readFileBounded(sparse, 2'000'000));
}

// Parsers read past the content into the padding: it holds zeros, never
// what an earlier, longer file left in a reused buffer.
TEST(FilesTest, ReadBuffersZeroTheirPadding) {
  const TemporaryDirectory directory;
  ReadBuffer buffer(64);
  writeFileAtomically(directory / "long.json", std::string(300, 'x'));
  writeFileAtomically(directory / "short.json", "{}");
  // The order is the point: after the 300 bytes of long.json, the same buffer takes two bytes, and
  // whatever follows them must be zero rather than leftover 'x'.
  for (const char* name : {"long.json", "short.json"}) {
    ASSERT_TRUE(readFileBounded(directory / name, 1000, buffer));
    const std::string_view bytes = buffer.bytes();
    for (std::size_t i = 0; i < buffer.padding(); ++i) {
      // Reading past the end of the view is deliberate; padding() gives the number of bytes that
      // may be read there.
      ASSERT_EQ(bytes.data()[bytes.size() + i], '\0') << name << " at " << i;
    }
  }
  readFile(directory / "short.json", buffer);
  EXPECT_EQ(buffer.bytes(), "{}");
  EXPECT_EQ(buffer.bytes().data()[2], '\0');
}

TEST(FilesTest, ReadErrorsCarryThePath) {
  const TemporaryDirectory directory;
  try {
    static_cast<void>(readFile(directory / "missing.json"));
    FAIL();
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), directory / "missing.json");
    // Comparing with std::errc tests the portable meaning of the code, not one category's raw
    // number.
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
  // A directory exists but has no contents to read as a file, so it must raise an error and not
  // pass for an empty file.
  EXPECT_THROW(static_cast<void>(readFile(directory.path())), fs::filesystem_error);
  EXPECT_THROW(static_cast<void>(readFileBounded(directory.path(), 10)), fs::filesystem_error);
}

TEST(FilesTest, ReadIfPresentTellsMissingFromUnreadable) {
  const TemporaryDirectory directory;
  EXPECT_FALSE(readFileIfPresent(directory / "missing.json"));
  // A missing parent counts as absence just as a missing file does.
  EXPECT_FALSE(readFileIfPresent(directory / "missing/inside.json"));
  writeFileAtomically(directory / "file", "x");
  EXPECT_FALSE(
      readFileIfPresent(directory / "file/inside.json"));  // a file where a folder should be
  EXPECT_EQ(readFileIfPresent(directory / "file"), "x");
  // Something is present here but cannot be read, so an empty result would wrongly report it as
  // missing.
  EXPECT_THROW(static_cast<void>(readFileIfPresent(directory.path())), fs::filesystem_error);
}

}  // namespace
}  // namespace lc
