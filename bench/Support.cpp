/*
 * Creates scratch directories and performs the bare parse and write sequences that serve as
 * baselines. Each directory is recorded in one process-wide list, whose destructor deletes them at
 * normal exit. A failed step throws through check, so a baseline never goes on after an error. The
 * locked write wraps the plain durable write, which keeps the two sequences identical apart from
 * the lock.
 */
#include "bench/Support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

struct ScratchDirectories {
  std::vector<std::filesystem::path> paths;
  ~ScratchDirectories() {
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    for (const auto& path : paths) std::filesystem::remove_all(path, ignored);
  }
};

ScratchDirectories& scratch() {
  static ScratchDirectories directories;
  return directories;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

std::filesystem::path scratchDirectory(std::string_view name) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("lc-bench-" + std::string(name) + "-XXXXXX"))
          .string();
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string and holds the
  // real path afterwards.
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  scratch().paths.emplace_back(pattern);
  return pattern;
}

std::size_t simdjsonParse(const simdjson::padded_string& bytes) {
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  const auto error = parser.parse(bytes).get(root);
  check(!error, "simdjson parse");
  simdjson::dom::object object;
  check(!root.get(object), "not an object");
  return object.size();
}

void bareDurableWrite(const std::filesystem::path& target, std::string_view bytes) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict) about "." + string.
  std::string name = target.filename().string();
  name.insert(0, 1, '.');
  name += ".bare";
  const std::filesystem::path temporary = target.parent_path() / name;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "open");
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
  // Synced before the rename, so the target's name can't come to stand for contents that haven't
  // reached the disk.
  check(::fsync(fd) == 0, "fsync");
  ::close(fd);
  check(::rename(temporary.c_str(), target.c_str()) == 0, "rename");
  const int directory = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(directory >= 0, "open directory");
  check(::fsync(directory) == 0, "fsync directory");
  ::close(directory);
}

void bareLockedDurableWrite(const std::filesystem::path& lockFile,
                            const std::filesystem::path& target, std::string_view bytes) {
  // A separate lock file is needed because the rename puts a new file at the target, and a flock
  // belongs to the opened file, not to its name.
  const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  check(lock >= 0, "open lock");
  check(::flock(lock, LOCK_EX) == 0, "flock");
  bareDurableWrite(target, bytes);
  ::flock(lock, LOCK_UN);
  ::close(lock);
}

}  // namespace bench
