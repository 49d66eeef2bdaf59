// An exclusive flock on a lock file, held for the object's life: the one
// lock the learner state and the widget's interaction both use. Two locks on
// one file exclude each other whether they are in different processes or in
// two threads of one process (each lock opens the file anew). The lock file is
// created when missing (mode 0600) and never removed: removing it would let
// two holders lock two different files.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace lc {

class FileLock {
 public:
  // Waits as long as another holder keeps the lock. Throws
  // std::filesystem::filesystem_error naming the lock file, with the errno
  // of the open or flock that failed.
  explicit FileLock(const std::filesystem::path& lockFile);

  // The lock when it can be taken within `timeout` (zero: one attempt), or
  // nothing when another holder kept it that long. Throws as the
  // constructor does for anything but a held lock.
  [[nodiscard]] static std::optional<FileLock> tryLock(const std::filesystem::path& lockFile,
                                                       std::chrono::milliseconds timeout);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Unlocks and closes the descriptor.
  ~FileLock();

  // Whether this object holds the lock (false once moved from).
  [[nodiscard]] bool held() const { return fd_ >= 0; }
  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  FileLock() = default;
  void release() noexcept;

  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace lc
