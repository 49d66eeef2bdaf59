/*
 * Starts the program named by QUIVO_BIN with a merged environment and empty standard input, and
 * returns its exit code with both output streams. The parent first drains the stdout pipe to its
 * end, then reaps the child, and only then reads stderr back from a file. When the test runs as
 * root, a run can switch to uid 65534, and a directory can be handed to that uid beforehand.
 */
#include "support/RunQuivo.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace lc::testing {
namespace {

// On a pipe, the end comes only once every write end is closed, so the caller must close its own
// copy first.
std::string readAll(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

constexpr uid_t nobody = 65534;

bool dropsPrivileges(RunAs runAs) { return runAs == RunAs::unprivileged && ::geteuid() == 0; }

// The view points into `entry`, which must outlive it. "A=b=c" gives "A"; an entry without '=' is
// returned whole.
std::string_view nameOf(const std::string& entry) {
  return std::string_view(entry).substr(0, entry.find('='));
}

}  // namespace

void giveToUnprivilegedUser(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  if (::lchown(path.c_str(), nobody, nobody) != 0) throw std::runtime_error("chown failed");
  // Looks at the link itself, so a symbolic link to a directory is not descended into.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    if (::lchown(entry.path().c_str(), nobody, nobody) != 0)
      throw std::runtime_error("chown failed");
  }
}

std::string quivoPath() {
  const char* path = std::getenv("QUIVO_BIN");
  if (path == nullptr) throw std::runtime_error("QUIVO_BIN is not set");
  return path;
}

QuivoResult runQuivo(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, RunAs runAs) {
  const std::string program = quivoPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string inherited(*entry);
    bool replaced = false;
    for (const std::string& extra : environment)
      replaced = replaced || nameOf(extra) == nameOf(inherited);
    if (!replaced) envStrings.push_back(inherited);
  }
  for (const std::string& extra : environment) envStrings.push_back(extra);
  // Pointers are taken only once envStrings is complete, since a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // stderr goes to a temporary file so that a chatty child cannot fill one
  // pipe while we block reading the other.
  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  char errPath[] = "/tmp/quivo-stderr-XXXXXX";
  const int errFd = ::mkstemp(errPath);
  ::unlink(errPath);

  pid_t pid = 0;
  int spawned = 0;
  if (dropsPrivileges(runAs)) {
    // fork rather than posix_spawn, to change the user between the two;
    // the child calls only async-signal-safe functions before exec.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid = ::fork();
    if (pid == 0) {
      // Groups must change before the user id: after setresuid the child no longer has the
      // privilege to change them.
      if (::dup2(in, 0) < 0 || ::dup2(outPipe[1], 1) < 0 || ::dup2(errFd, 2) < 0 ||
          ::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        ::_exit(126);
      }
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    // Matches posix_spawn, which returns an error number, so one check serves both branches.
    spawned = pid < 0 ? errno : 0;
    ::close(in);
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
  }
  ::close(outPipe[1]);
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errFd);
    throw std::runtime_error("cannot start " + program);
  }
  QuivoResult result;
  result.out = readAll(outPipe[0]);
  ::close(outPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal follows the shell convention: SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(errFd, 0, SEEK_SET);
  // The child's descriptor 2 shares this file offset, so without the rewind reading would start
  // after its output.
  result.err = readAll(errFd);
  ::close(errFd);
  return result;
}

}  // namespace lc::testing
