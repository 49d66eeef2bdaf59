/*
 * Runs this program's own executable again as `quivo speaking assess` and turns what it prints and
 * how it exits into a result or an exception. assessInChildProcess spawns the child with two pipes
 * as its standard output and error, then reads both to their end, looking at the stop flag before
 * each poll. Only then does it reap the child and read its exit status. Descriptor, Pipe and Child
 * release the descriptors and the process on each way out, exceptions included.
 */
#include "app/AssessorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/speaking/detail/AssessmentResultJson.h"
#include "Speech/Assessment.h"

extern char** environ;

namespace quivo::app {

namespace {

// What the child may print: a result is a few kilobytes, a failure a line.
constexpr std::size_t maximumOutputBytes = 4 * 1024 * 1024;
// A chunk of errors that would pass this limit is dropped, while output past its own limit ends
// the assessment.
constexpr std::size_t maximumErrorBytes = 16 * 1024;

// Owns one descriptor, -1 meaning none. It cannot be copied, because a second owner would close
// the same number again, by then perhaps another file's.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct Pipe {
  Pipe() {
    int ends[2];
    // O_CLOEXEC keeps these ends out of spawned programs; the dup2 copies on 1 and 2 lack the flag
    // and so survive the exec.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe for the assessor");
    }
    read.reset(ends[0]);
    write.reset(ends[1]);
  }
  Descriptor read;
  Descriptor write;
};

// Kills and reaps the child on every path that leaves it running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The number may be reused once reaped, so the destructor must no longer signal it.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// The last non-empty-ended line without its prefix: "loading\nquivo: no speech\n" gives "no
// speech", and empty text stays empty.
std::string lastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const std::size_t start = text.rfind('\n');
  text = start == std::string_view::npos ? text : text.substr(start + 1);
  constexpr std::string_view prefix = "quivo: ";
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

}  // namespace

lc::AssessmentResult assessInChildProcess(const std::filesystem::path& wav,
                                          const std::optional<std::string>& reference,
                                          const std::atomic<bool>& stop) {
  Pipe out;
  Pipe err;
  // "--name=value": a value that starts with a dash stays a value.
  std::vector<std::string> arguments = {"quivo", "speaking", "assess", "--audio=" + wav.string()};
  if (reference) arguments.push_back("--reference=" + *reference);
  // The pointers lead into the strings of `arguments`, which must not change or go away before the
  // spawn.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "the assessor");
  Child child(pid);
  // A read reports end of file only when no writer is left, so the loop below would never end if
  // the parent kept its write ends.
  out.write.reset();
  err.write.reset();

  std::string output;
  std::string errors;
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    if (stop.load()) throw AssessmentStopped("the server is stopping");
    // poll skips a negative descriptor and leaves its revents at 0, which is how a finished pipe
    // drops out.
    pollfd ready[2] = {{outOpen ? out.read.get() : -1, POLLIN, 0},
                       {errOpen ? err.read.get() : -1, POLLIN, 0}};
    if (::poll(ready, 2, 100) < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "waiting for the assessor");
    }
    char buffer[16384];
    for (int i = 0; i < 2; ++i) {
      if (ready[i].fd < 0 || ready[i].revents == 0) continue;
      // A hangup without data also gets here: read returns 0 and the pipe counts as closed.
      const ssize_t n = ::read(ready[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      std::string& text = i == 0 ? output : errors;
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else if (text.size() + static_cast<std::size_t>(n) <=
                 (i == 0 ? maximumOutputBytes : maximumErrorBytes)) {
        text.append(buffer, static_cast<std::size_t>(n));
      } else if (i == 0) {
        throw std::runtime_error("the assessor printed too much");
      }
    }
  }
  const int status = child.wait();
  // A child ended by a signal has no exit code and falls through to the general failure.
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case 0: return lc::json::decode<lc::AssessmentResult>(output);
      case 2: throw speech::ReferenceRefused(lastLine(errors));
      case 3: throw speech::AssessmentRefused(lastLine(errors));
      default: break;
    }
  }
  throw std::runtime_error("the assessor failed: " + lastLine(errors));
}

}  // namespace quivo::app
