/*
 * Takes an exclusive flock on a lock file, either waiting without limit or polling until a
 * deadline, and ties it to an object that owns the descriptor. Both ways open the file themselves
 * and go through lockDescriptor, which returns errno as a value. A descriptor of -1 means nothing
 * is held: moves leave that state behind, and release returns at once on it.
 */
#include "LearningCore/foundation/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace lc {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const char* what, const fs::path& file, int error) {
  throw fs::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

int openLockFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) fail("cannot open lock file", file, errno);
  return fd;
}

// flock(fd, operation), retried on EINTR: 0 or errno.
int lockDescriptor(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

FileLock::FileLock(const fs::path& lockFile) : file_(lockFile), fd_(openLockFile(lockFile)) {
  // A constructor that throws gets no destructor call, so the descriptor is closed here. The error
  // was saved before close could change errno.
  if (const int error = lockDescriptor(fd_, LOCK_EX)) {
    ::close(std::exchange(fd_, -1));
    fail("cannot lock file", file_, error);
  }
}

std::optional<FileLock> FileLock::tryLock(const fs::path& lockFile,
                                          std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  FileLock lock;
  lock.file_ = lockFile;
  // From here the local object owns the descriptor, so a throw or a timeout closes it through the
  // destructor.
  lock.fd_ = openLockFile(lockFile);
  // flock has no timed wait: poll, starting at 1 ms and backing off to 20 ms,
  // and try once more at the deadline.
  std::chrono::milliseconds pause{1};
  for (;;) {
    const int error = lockDescriptor(lock.fd_, LOCK_EX | LOCK_NB);
    if (error == 0) return lock;
    if (error != EWOULDBLOCK) fail("cannot lock file", lockFile, error);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    // The sleep is cut to the time left: with 5 ms to go and a pause of 16 ms, it asks for 5 ms.
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{20});
  }
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Gives up this object's own lock first; overwriting fd_ would leak the descriptor and leave
    // that file locked.
    release();
    file_ = std::move(other.file_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
  if (fd_ < 0) return;
  // Closing would drop the lock too; unlocking first says so explicitly.
  ::flock(fd_, LOCK_UN);
  ::close(std::exchange(fd_, -1));
}

}  // namespace lc
