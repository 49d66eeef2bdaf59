// quivo serve as a process for the tests that drive it: a running server
// stopped with SIGTERM, raw requests on a real socket and their answers, and
// a fixture with a learner's files in a temporary directory.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/study/StateRepository.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

// Spawns the tool, learns its port and key from the first line it prints, and talks to it in
// hand-written HTTP over loopback. A test in the fixture builds its options with arguments(),
// hands them to a RunningServer, and puts the server's port and cookie into a request made by get
// or post. roundTrip sends that and returns an Answer, from which header and tokenOf pick single
// values.
extern char** environ;

// Included by the test files of one binary only.
namespace {

namespace fs = std::filesystem;
using lc::testing::runQuivo;

const std::string contentFile = std::string(QUIVO_SOURCE_DIR) + "/data/content-bundle.json";
const std::string phrasesFile = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";
// fontconfig keeps its caches to the end of the process; not our leak.
const std::vector<std::string> quiet = {"ASAN_OPTIONS=detect_leaks=0"};

// Looks beside the tool's executable, so that SetUp can fail with a plain message before a server
// is spawned.
inline bool moduleBuilt() {
  return fs::exists(fs::path(lc::testing::quivoPath()).parent_path() / "libquivo-serve.so");
}

// A running `quivo serve`, stopped with SIGTERM when the fixture ends.
class RunningServer {
 public:
  // `wrapper` runs before the tool ("unshare", ...), replacing itself with it.
  explicit RunningServer(std::vector<std::string> arguments,
                         std::vector<std::string> wrapper = {}) {
    std::string program = lc::testing::quivoPath();
    // Offline: the learner's backend is not on loopback.
    arguments.insert(arguments.begin(), {program, "serve", "--offline"});
    // With the wrapper {"unshare", "-n"} the command becomes unshare -n, then the tool, serve,
    // --offline and the rest. pid_ is then the wrapper's, so SIGTERM reaches the server only if
    // the wrapper replaces itself in the same process.
    if (!wrapper.empty()) {
      arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
      program = wrapper.front();
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(quiet.front());
    // Pointers are taken once the strings are in place: a growing vector moves its strings, and
    // the characters of a short string move with it. For the same reason arguments must stay
    // unchanged after argv is filled.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the server. The copy made as descriptor 1 does not
    // inherit the flag and stays open as its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      throw std::runtime_error("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The first line, within a bounded wait.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out[0], POLLIN, 0};
      // Waiting a second at a time lets the loop look at the deadline even when the server prints
      // nothing.
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      // End of file: the server left before finishing its line. This shows only because the parent
      // has closed its own write end.
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    line_ = line;
    const std::string prefix = "{\"url\":\"http://127.0.0.1:";
    // stoi stops at the first character that is no digit, so the rest of the URL does no harm. A
    // line with another beginning leaves port_ at 0.
    if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
    const std::size_t key = line.find("?key=");
    if (key != std::string::npos) key_ = line.substr(key + 5, 64);
  }

  ~RunningServer() {
    if (pid_ > 0 && !status_) stop();
  }

  // Gives the exit code, or 128 plus the signal number as shells do: death by SIGTERM (15) gives
  // 143. The wait has no time limit.
  int stop() {
    // Once waitpid has collected the child, its pid may go to another process, so a repeated call
    // answers from the stored status and signals nobody.
    if (status_) return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  [[nodiscard]] const std::string& line() const { return line_; }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  // The Cookie header that carries the key.
  [[nodiscard]] std::string cookie() const {
    // Ends with its own line break, so it can be passed as the headers of get or post.
    return "Cookie: quivo-key-" + std::to_string(port_) + "=" + key_ + "\r\n";
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string line_;
  int port_ = 0;
  std::string key_;
};

// A status of 0 means that the connection failed or the reply did not begin as HTTP/1.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// Sends `request` as it is and reads the answer until the server closes.
inline Answer roundTrip(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error here; SIGPIPE would end
    // the whole test process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  // Content-Length is not looked at: the answer ends when the server closes, which get and post
  // ask for with "Connection: close". Otherwise the loop ends after 30 seconds of silence, keeping
  // what has arrived.
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 30000) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Answer answer;
  if (reply.rfind("HTTP/1.", 0) == 0) answer.status = std::stoi(reply.substr(9, 3));
  const std::size_t split = reply.find("\r\n\r\n");
  // Without a blank line split is npos, and the whole reply becomes the head.
  answer.head = reply.substr(0, split);
  if (split != std::string::npos) answer.body = reply.substr(split + 4);
  return answer;
}

class ServeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(moduleBuilt()) << "the serve module is not built"; }

  // The options of a run on the sample content, with `changed` (pairs of
  // option and value) in place of the defaults.
  std::vector<std::string> arguments(const std::vector<std::string>& changed = {}) const {
    std::vector<std::pair<std::string, std::string>> options = {
        {"--state", state.string()},
        {"--container", container.string()},
        {"--content", contentFile},
        {"--phrases", phrasesFile},
        {"--port", "0"},
        {"--time-zone", "Asia/Ho_Chi_Minh"}};
    // {"--port", "8080", "--new", "x"} replaces the default port and appends --new. A last option
    // without a value is dropped.
    for (std::size_t i = 0; i + 1 < changed.size(); i += 2) {
      bool replaced = false;
      for (auto& [option, value] : options) {
        if (option == changed[i]) {
          value = changed[i + 1];
          replaced = true;
        }
      }
      if (!replaced) options.emplace_back(changed[i], changed[i + 1]);
    }
    std::vector<std::string> all;
    for (const auto& [option, value] : options) {
      all.push_back(option);
      all.push_back(value);
    }
    return all;
  }

  // Must stay above state and container: members are initialized in this order, and both paths are
  // built from it.
  lc::testing::TemporaryDirectory directory;
  fs::path state = directory.path() / "learner-state.json";
  fs::path container = directory.path() / "container";
};

inline std::string get(const std::string& path, const std::string& host,
                       const std::string& headers = {}) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + headers +
         "\r\n";
}

inline std::string post(int port, const std::string& path, const std::string& body,
                        const std::string& headers) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         headers + "\r\n" + body;
}

// The line break in front of the name keeps it from matching inside a longer one; case must match
// too.
inline std::string header(const Answer& answer, const std::string& name) {
  const std::size_t at = answer.head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // The 4 covers the line break before the name and the colon and space after it. For the last
  // header the inner find gives npos, and substr stops at the end of the head.
  const std::size_t start = at + name.size() + 4;
  return answer.head.substr(start, answer.head.find("\r\n", start) - start);
}

inline std::string tokenOf(const std::string& page) {
  const std::string marker = "name=\"quivo-token\" content=\"";
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) return {};
  return page.substr(at + marker.size(), 64);
}

// Connects and sends `bytes`; answers the descriptor.
inline int openConnection(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // The connection is left open with nothing read; closing it is up to the caller.
  return fd;
}

}  // namespace
