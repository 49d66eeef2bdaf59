// quivo serve as a process: what it prints, the errors before it listens,
// the request rules on a real socket, and the files it leaves.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lc::testing::runQuivo;

const std::string contentFile = std::string(QUIVO_SOURCE_DIR) + "/data/content-bundle.json";
const std::string phrasesFile = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";
// fontconfig keeps its caches to the end of the process; not our leak.
const std::vector<std::string> quiet = {"ASAN_OPTIONS=detect_leaks=0"};

bool moduleBuilt() {
  return fs::exists(fs::path(lc::testing::quivoPath()).parent_path() / "libquivo-serve.so");
}

// A running `quivo serve`, stopped with SIGTERM when the fixture ends.
class RunningServer {
 public:
  explicit RunningServer(std::vector<std::string> arguments) {
    const std::string program = lc::testing::quivoPath();
    arguments.insert(arguments.begin(), {program, "serve"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(quiet.front());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      throw std::runtime_error("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The first line, within a bounded wait.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out[0], POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    line_ = line;
    const std::string prefix = "{\"url\":\"http://127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
  }

  ~RunningServer() {
    if (pid_ > 0 && !status_) stop();
  }

  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  [[nodiscard]] const std::string& line() const { return line_; }
  [[nodiscard]] int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string line_;
  int port_ = 0;
};

struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// Sends `request` as it is and reads the answer until the server closes.
Answer roundTrip(int port, const std::string& request) {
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
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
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
  answer.head = reply.substr(0, split);
  if (split != std::string::npos) answer.body = reply.substr(split + 4);
  return answer;
}

class ServeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!moduleBuilt()) GTEST_SKIP() << "the serve module is not built";
  }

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

  lc::testing::TemporaryDirectory directory;
  fs::path state = directory.path() / "learner-state.json";
  fs::path container = directory.path() / "container";
};

std::string get(int /*port*/, const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

std::string post(int port, const std::string& path, const std::string& body,
                 const std::string& headers) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         headers + "\r\n" + body;
}

std::string tokenOf(const std::string& page) {
  const std::string marker = "name=\"quivo-token\" content=\"";
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) return {};
  return page.substr(at + marker.size(), 64);
}

TEST_F(ServeCommandTest, ServesThePageAndKeepsEveryRule) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(server.line(), "{\"url\":\"http://" + self + "/\"}\n");

  const Answer page = roundTrip(port, get(port, "/", self));
  ASSERT_EQ(page.status, 200) << page.head;
  EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos) << "no inline script";
  const std::string token = tokenOf(page.body);
  ASSERT_EQ(token.size(), 64u);
  for (const std::string& host :
       {"localhost:" + std::to_string(port), "[::1]:" + std::to_string(port)}) {
    EXPECT_EQ(roundTrip(port, get(port, "/", host)).status, 200) << host;
  }

  // Reading changes nothing: no state file appears.
  for (const char* path : {"/", "/app.js", "/app.css", "/api/view", "/widget/medium-dark.svg",
                           "/api/session/start", "/api/word?id=word-airport"}) {
    const Answer answer = roundTrip(port, get(port, path, self));
    EXPECT_EQ(answer.status, std::string(path) == "/api/session/start" ? 404 : 200) << path;
  }
  EXPECT_FALSE(fs::exists(state));
  // Nothing outside the built-in assets is served.
  for (const char* path :
       {"/../CMakeLists.txt", "/%2e%2e/etc/passwd", "/etc/passwd", "/assets/app.js"}) {
    EXPECT_EQ(roundTrip(port, get(port, path, self)).status, 404) << path;
  }

  const std::string origin = "Origin: http://" + self + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string withToken = "X-Quivo-Token: " + token + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::string tooManyFields = [&] {
    std::string headers;
    for (int i = 0; i < 60; ++i) headers += "X-Filler-" + std::to_string(i) + ": x\r\n";
    return post(port, "/api/session/start", "{}", origin + json + withToken + headers);
  }();
  const Case refused[] = {
      {"another Host", get(port, "/", "evil.example:" + std::to_string(port)), 403},
      {"another port in Host", get(port, "/", "127.0.0.1:1"), 403},
      {"no Host", "GET / HTTP/1.0\r\n\r\n", 400},
      {"no token", post(port, "/api/session/start", "{}", origin + json), 403},
      {"a wrong token",
       post(port, "/api/session/start", "{}",
            origin + json + "X-Quivo-Token: " + std::string(64, '0') + "\r\n"),
       403},
      {"no Origin", post(port, "/api/session/start", "{}", json + withToken), 403},
      {"another Origin",
       post(port, "/api/session/start", "{}", "Origin: http://evil.example\r\n" + json + withToken),
       403},
      {"a form",
       post(port, "/api/session/start", "a=b",
            origin + withToken + "Content-Type: application/x-www-form-urlencoded\r\n"),
       415},
      {"PUT", "PUT /api/session/start HTTP/1.1\r\nHost: " + self + "\r\nContent-Length: 0\r\n\r\n",
       405},
      {"a body too large",
       post(port, "/api/session/start", std::string(64 * 1024, ' '), origin + json + withToken),
       413},
      {"too many header fields", tooManyFields, 431},
      {"a header too large",
       get(port, "/", self).insert(16, "X-Big: " + std::string(10000, 'x') + "\r\n"), 431},
      {"garbage", "HELLO\r\n\r\n", 400},
  };
  for (const Case& test : refused) {
    EXPECT_EQ(roundTrip(port, test.request).status, test.status) << test.name;
  }
  EXPECT_FALSE(fs::exists(state)) << "a refused request wrote the state";

  // The page's own requests work.
  const Answer started =
      roundTrip(port, post(port, "/api/session/start", "{}", origin + json + withToken));
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_NE(started.body.find("\"session\":{\"id\""), std::string::npos);
  ASSERT_TRUE(fs::exists(state));
  EXPECT_TRUE(fs::exists(container / "widget-study.json"));
  const Answer badRating =
      roundTrip(port, post(port, "/api/review", R"({"wordID":"w","rating":"soon","sessionID":"s"})",
                           origin + json + withToken));
  EXPECT_EQ(badRating.status, 400);
  EXPECT_EQ(
      roundTrip(port, post(port, "/api/review", "{not json", origin + json + withToken)).status,
      400);
  EXPECT_EQ(
      roundTrip(port, post(port, "/api/settings", R"({"dailyGoal":7})", origin + json + withToken))
          .status,
      400);

  // A state file another process left undecodable: changes are refused and
  // nothing is written; reading still works and says why.
  lc::writeFileAtomically(state, "{\"schemaVersion\":1,");
  const Answer refusedReview =
      roundTrip(port, post(port, "/api/session/start", "{}", origin + json + withToken));
  EXPECT_EQ(refusedReview.status, 409) << refusedReview.body;
  EXPECT_EQ(lc::readFile(state), "{\"schemaVersion\":1,");
  const Answer view = roundTrip(port, get(port, "/api/view", self));
  EXPECT_EQ(view.status, 200);
  EXPECT_NE(view.body.find("\"stateError\":\"the learner state cannot be decoded"),
            std::string::npos)
      << view.body.substr(0, 300);

  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServeCommandTest, RefusesToStartWithTheToolsErrors) {
  // A port in use.
  const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const fs::path broken = directory.path() / "broken.json";
  std::ofstream(broken) << "{\"schemaVersion\":";
  // A whole state of a schema version this build does not read.
  const fs::path future = directory.path() / "future.json";
  ASSERT_EQ(
      runQuivo({"study", "start", "--state", future.string(), "--content", contentFile}).exitCode,
      0);
  std::string newer = lc::readFile(future);
  newer.replace(newer.find("\"schemaVersion\":1"), 17, "\"schemaVersion\":2");
  lc::writeFileAtomically(future, newer);

  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"a port in use", {"--port", port}, 4, "cannot listen"},
      {"a port out of range", {"--port", "70000"}, 2, "--port"},
      {"an address that is not one", {"--address", "example.com"}, 2, "--address"},
      {"an unknown zone", {"--time-zone", "Mars/Olympus"}, 2, ""},
      {"an undecodable state", {"--state", broken.string()}, 3, ""},
      {"a state of another version", {"--state", future.string()}, 1, "unsupportedVersion"},
      {"undecodable content", {"--content", broken.string()}, 3, ""},
      {"missing phrases", {"--phrases", (directory.path() / "none.json").string()}, 4, ""},
      {"an unknown option", {"--colour", "red"}, 2, ""},
  };
  for (const Case& test : cases) {
    std::vector<std::string> all = {"serve"};
    for (const std::string& argument : arguments(test.extra)) all.push_back(argument);
    const auto result = runQuivo(all, quiet);
    EXPECT_EQ(result.out, "") << test.name;
    EXPECT_EQ(result.exitCode, test.exitCode) << test.name << ": " << result.err;
    EXPECT_EQ(result.err.rfind("quivo: ", 0), 0u) << test.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
  ::close(busy);
  EXPECT_EQ(lc::readFile(broken), "{\"schemaVersion\":");
}

}  // namespace
