// libquivo-file-call-recorder.so: preloaded into a quivo process by tests
// (LD_PRELOAD) to record, in call order, what the process asks of the file
// system on the way to a durable write, and which libraries it had mapped.
//
//   QUIVO_FILE_CALL_LOG=FILE   appends one line per call to FILE:
//                                write PATH          (regular files only)
//                                fsync PATH          (fsync and fdatasync)
//                                rename FROM TO
//   QUIVO_MAPS_LOG=FILE        copies /proc/self/maps to FILE at exit.
//
// Paths of descriptors come from /proc/self/fd; rename paths are made
// absolute against the working directory or the directory descriptor. The
// calls are passed on unchanged. Built without sanitizers and kept free of
// the C++ library, so that it runs before anything else is set up.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int logFd() {
  static int fd = -2;
  if (fd == -2) {
    const char* path = std::getenv("QUIVO_FILE_CALL_LOG");
    fd = path == nullptr
             ? -1
             : static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path,
                                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }
  return fd;
}

// One whole line per call, written with the raw system call so that the
// recorder never records (or re-enters) itself.
void record(const char* verb, const char* first, const char* second = nullptr) {
  const int fd = logFd();
  if (fd < 0) return;
  char line[3 * 4096 + 32];
  const int length = second == nullptr
                         ? std::snprintf(line, sizeof line, "%s %s\n", verb, first)
                         : std::snprintf(line, sizeof line, "%s %s %s\n", verb, first, second);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
    ::syscall(SYS_write, fd, line, static_cast<std::size_t>(length));
  }
}

bool pathOfFd(int fd, char* out, std::size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, out, size - 1);
  if (n <= 0) return false;
  out[n] = '\0';
  return true;
}

void recordFd(const char* verb, int fd, bool regularOnly) {
  if (logFd() < 0 || fd == logFd()) return;
  if (regularOnly) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  }
  char path[4096];
  if (pathOfFd(fd, path, sizeof path)) record(verb, path);
}

// `name` made absolute against `directoryFd` (AT_FDCWD: the working directory).
void absolute(int directoryFd, const char* name, char* out, std::size_t size) {
  if (name[0] == '/') {
    std::snprintf(out, size, "%s", name);
    return;
  }
  char base[4096];
  const bool known = directoryFd == AT_FDCWD ? ::getcwd(base, sizeof base) != nullptr
                                             : pathOfFd(directoryFd, base, sizeof base);
  std::snprintf(out, size, "%s/%s", known ? base : "?", name);
}

void recordRename(int fromDirectory, const char* from, int toDirectory, const char* to) {
  if (logFd() < 0) return;
  char first[4096];
  char second[4096];
  absolute(fromDirectory, from, first, sizeof first);
  absolute(toDirectory, to, second, sizeof second);
  record("rename", first, second);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void copyMaps() {
  const char* path = std::getenv("QUIVO_MAPS_LOG");
  if (path == nullptr) return;
  const int in =
      static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC));
  const int out = static_cast<int>(
      ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  char buffer[65536];
  for (;;) {
    const long n = ::syscall(SYS_read, in, buffer, sizeof buffer);
    if (n <= 0) break;
    ::syscall(SYS_write, out, buffer, static_cast<std::size_t>(n));
  }
  ::syscall(SYS_close, in);
  ::syscall(SYS_close, out);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  const int saved = errno;
  recordFd("write", fd, true);
  errno = saved;
  return real(fd, buffer, count);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  recordFd("fsync", fd, false);
  return real(fd);
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  recordFd("fsync", fd, false);
  return real(fd);
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  recordRename(AT_FDCWD, from, AT_FDCWD, to);
  return real(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  recordRename(fromDirectory, from, toDirectory, to);
  return real(fromDirectory, from, toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  recordRename(fromDirectory, from, toDirectory, to);
  return real(fromDirectory, from, toDirectory, to, flags);
}

}  // extern "C"
