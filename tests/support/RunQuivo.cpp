#include "support/RunQuivo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace lc::testing {
namespace {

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

}  // namespace

std::string quivoPath() {
  const char* path = std::getenv("QUIVO_BIN");
  if (path == nullptr) throw std::runtime_error("QUIVO_BIN is not set");
  return path;
}

QuivoResult runQuivo(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment) {
  const std::string program = quivoPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) envStrings.emplace_back(*entry);
  for (const std::string& extra : environment) envStrings.push_back(extra);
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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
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
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(errFd, 0, SEEK_SET);
  result.err = readAll(errFd);
  ::close(errFd);
  return result;
}

}  // namespace lc::testing
