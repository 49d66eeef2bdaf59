#include "LearningCore/foundation/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "LearningCore/foundation/FileMode.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/foundation/Uuid.h"

namespace lc {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The error of a path that names something other than a regular file (a
// directory, FIFO, socket or device): reading it could block, never end or
// act on a device, so it is refused without reading a byte.
// Its code reads "not a regular file" and compares equal to
// std::errc::invalid_argument.
class NotRegularCategory : public std::error_category {
 public:
  [[nodiscard]] const char* name() const noexcept override { return "file kind"; }
  [[nodiscard]] std::string message(int) const override { return "not a regular file"; }
  [[nodiscard]] std::error_condition default_error_condition(int) const noexcept override {
    return std::errc::invalid_argument;
  }
};

[[noreturn]] void failNotRegular(const fs::path& path, mode_t mode) {
  if (S_ISDIR(mode)) fail("cannot read file", path, EISDIR);
  static const NotRegularCategory category;
  throw fs::filesystem_error("cannot read file", path, std::error_code(1, category));
}

// Opens without waiting: O_NONBLOCK keeps a FIFO without a writer (and a
// device that would wait for a carrier) from blocking the open, O_NOCTTY
// keeps a terminal from becoming the controlling one. A socket fails to open
// (ENXIO). Symbolic links are followed; what they lead to is checked on the
// open descriptor, so a link swapped in meanwhile cannot slip past.
UniqueFd openForReading(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) fail("cannot read file", path, errno);
  return fd;
}

// The size of the open file, which must be a regular file.
std::size_t regularFileSize(int fd, const fs::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail("cannot read file", path, errno);
  if (!S_ISREG(info.st_mode)) failNotRegular(path, info.st_mode);
  return static_cast<std::size_t>(info.st_size);
}

// Reads until end of file or `limit` bytes, whichever comes first, into the
// room `grow(length, room)` provides: it keeps the first `length` bytes,
// makes room for `room`, and returns where the bytes go. Starts with room
// for `expected` (the file's size) plus one byte, to see the end at once.
// Returns the number of bytes read.
template <class Grow>
std::size_t readUpTo(int fd, const fs::path& path, std::size_t expected, std::size_t limit,
                     Grow grow) {
  std::size_t room = std::min(limit, expected + 1);
  char* data = grow(0, room);
  std::size_t length = 0;
  while (length < limit) {
    if (length == room) {
      room = std::min(limit, std::max<std::size_t>(length * 2, 4096));
      data = grow(length, room);
    }
    const ssize_t n = ::read(fd, data + length, room - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read file", path, errno);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  return length;
}

std::string readUpTo(int fd, const fs::path& path, std::size_t expected, std::size_t limit) {
  std::string out;
  out.resize(readUpTo(fd, path, expected, limit, [&](std::size_t, std::size_t room) {
    out.resize(room);
    return out.data();
  }));
  return out;
}

// The same reads into a ReadBuffer, without zero-filling it.
void readUpTo(int fd, const fs::path& path, std::size_t expected, std::size_t limit,
              ReadBuffer& buffer) {
  const std::size_t length =
      readUpTo(fd, path, expected, limit, [&](std::size_t kept, std::size_t room) {
        buffer.setSize(kept);
        return buffer.reserve(room);
      });
  buffer.setSize(length);
  // The padding is zeroed: parsers read into it, and a byte the file did not
  // fill would otherwise be indeterminate (valgrind sees the parser branch on
  // it).
  std::memset(buffer.reserve(length) + length, 0, buffer.padding());
}

void writeAll(int fd, const fs::path& path, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write file", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Removes the temporary unless it was committed by the rename.
class TemporaryGuard {
 public:
  explicit TemporaryGuard(fs::path path) : path_(std::move(path)) {}
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  ~TemporaryGuard() {
    if (!committed_) ::unlink(path_.c_str());
  }
  void commit() { committed_ = true; }

 private:
  fs::path path_;
  bool committed_ = false;
};

// Takes the writer's exclusive flock on a new temporary, waiting out a
// cleaner that may hold it for a moment.
void lockTemporary(int fd, const fs::path& temporary) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) fail("cannot create file", temporary, errno);
  }
}

// Whether the temporary still has its name: a cleaner can reap a temporary
// in the moment between its creation and its writer's flock.
bool isLinked(int fd, const fs::path& temporary) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail("cannot create file", temporary, errno);
  return info.st_nlink > 0;
}

// Removes one temporary named `name` in `directoryFd` if no writer holds
// it. Writers keep an exclusive flock on their temporary from creation to
// rename, and the kernel drops it when a writer dies, so a lock that can be
// taken at once means the temporary is abandoned (or not yet locked by its
// writer, which then notices the missing name and starts over).
void reapIfAbandoned(int directoryFd, const char* name) {
  const UniqueFd fd(
      ::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a live writer holds it
  struct stat named {};
  if (::fstatat(directoryFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
  ::unlinkat(directoryFd, name, 0);
}

// Removes the temporaries of `path` that killed writers left behind. Best
// effort: failures leave them for the next write.
void reapAbandonedTemporaries(const fs::path& directory, const fs::path& path) {
  const std::string prefix = temporaryPrefix(path);
  const UniqueFd directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd.valid()) return;
  const int listFd = ::dup(directoryFd.get());
  if (listFd < 0) return;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) candidates.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : candidates) reapIfAbandoned(directoryFd.get(), name.c_str());
}

}  // namespace

std::string readFile(const fs::path& path) {
  const UniqueFd fd = openForReading(path);
  const std::size_t size = regularFileSize(fd.get(), path);
  if (size > maximumFileBytes) fail("cannot read file", path, EFBIG);
  std::string bytes = readUpTo(fd.get(), path, size, maximumFileBytes + 1);
  if (bytes.size() > maximumFileBytes) fail("cannot read file", path, EFBIG);
  return bytes;
}

char* ReadBuffer::reserve(std::size_t size) {
  if (size + padding_ > capacity_) {
    std::unique_ptr<char[]> grown(new char[size + padding_]);
    if (data_) std::memcpy(grown.get(), data_.get(), std::min(size_, size));
    data_ = std::move(grown);
    capacity_ = size + padding_;
  }
  return data_.get();
}

void readFile(const fs::path& path, ReadBuffer& buffer) {
  const UniqueFd fd = openForReading(path);
  const std::size_t size = regularFileSize(fd.get(), path);
  if (size > maximumFileBytes) fail("cannot read file", path, EFBIG);
  readUpTo(fd.get(), path, size, maximumFileBytes + 1, buffer);
  if (buffer.bytes().size() > maximumFileBytes) {
    buffer.setSize(0);
    fail("cannot read file", path, EFBIG);
  }
}

bool readFileBounded(const fs::path& path, std::size_t maxBytes, ReadBuffer& buffer) {
  buffer.setSize(0);
  const UniqueFd fd = openForReading(path);
  const std::size_t size = regularFileSize(fd.get(), path);
  if (size > maxBytes) return false;
  readUpTo(fd.get(), path, size, maxBytes + 1, buffer);
  if (buffer.bytes().size() > maxBytes) {
    buffer.setSize(0);
    return false;
  }
  return true;
}

std::optional<std::string> readFileIfPresent(const fs::path& path) {
  try {
    return readFile(path);
  } catch (const fs::filesystem_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory ||
        error.code() == std::errc::not_a_directory) {
      return std::nullopt;
    }
    throw;
  }
}

std::optional<std::string> readFileBounded(const fs::path& path, std::size_t maxBytes) {
  const UniqueFd fd = openForReading(path);
  const std::size_t size = regularFileSize(fd.get(), path);
  if (size > maxBytes) return std::nullopt;
  std::string bytes = readUpTo(fd.get(), path, size, maxBytes + 1);
  if (bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

std::string temporaryPrefix(const fs::path& path) {
  return "." + path.filename().string() + ".tmp-";
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
  writeFileAtomically(path, bytes, fs::perms::owner_read | fs::perms::owner_write);
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, fs::perms permissions) {
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) throw fs::filesystem_error("cannot create directory", directory, error);

  fs::path temporary;
  UniqueFd fd;
  for (;;) {
    temporary = directory / (temporaryPrefix(path) + makeUuidString());
    fd = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) fail("cannot create file", temporary, errno);
    lockTemporary(fd.get(), temporary);
    if (isLinked(fd.get(), temporary)) break;
  }
  TemporaryGuard guard(temporary);
  // A second descriptor keeps the flock until the rename has happened, so a
  // cleaner never takes the finished temporary for an abandoned one.
  const UniqueFd lockHolder(::dup(fd.get()));
  if (!lockHolder.valid()) fail("cannot write file", temporary, errno);
  const auto mode = static_cast<mode_t>(permissions & fs::perms::mask);
  if (mode != 0600 && ::fchmod(fd.get(), mode) != 0) fail("cannot write file", temporary, errno);
  writeAll(fd.get(), temporary, bytes);
  if (::fsync(fd.get()) != 0) fail("cannot write file", temporary, errno);
  // The descriptor is gone whatever close answers, so release it first.
  if (::close(fd.release()) != 0) fail("cannot write file", temporary, errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace file", path, errno);
  guard.commit();
  reapAbandonedTemporaries(directory, path);

  // Make the rename itself durable.
  const UniqueFd directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directoryFd.valid()) ::fsync(directoryFd.get());
}

}  // namespace lc
