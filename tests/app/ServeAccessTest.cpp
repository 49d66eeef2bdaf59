// Who quivo serve lets in on a shared machine: another account (uid 65534,
// as `setpriv --reuid=65534 --regid=65534 --clear-groups` runs it) gets
// nothing, not even with the key; a request without the key is refused on
// its header; the learner stays served while others hold what connections
// they can; and a key file someone else could have planted is never used.
#include <grp.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>

#include "ServedApp.h"

namespace {

constexpr uid_t otherAccount = 65534;

// Lets this process (and the children it forks) hold as many descriptors as
// the hard limit allows; answers that limit.
rlim_t raiseDescriptorLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

// A child process running `work` as uid and gid 65534 without supplementary
// groups. What `work` writes to its descriptor is read back line by line;
// once `work` returns, the child waits (holding what it opened) until
// finish().
class OtherAccount {
 public:
  explicit OtherAccount(const std::function<void(int report)>& work) {
    int report[2];
    int hold[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      if (::setgroups(0, nullptr) != 0 ||
          ::setresgid(otherAccount, otherAccount, otherAccount) != 0 ||
          ::setresuid(otherAccount, otherAccount, otherAccount) != 0 ||
          ::geteuid() != otherAccount) {
        ::_exit(99);
      }
      work(report[1]);
      ::close(report[1]);
      char byte;
      while (::read(hold[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
  }

  ~OtherAccount() { (void)finish(); }

  // The next line the child reports, within `wait`; empty at its end.
  std::string line(std::chrono::seconds wait = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (buffer_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{report_, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char bytes[256];
      const ssize_t n = ::read(report_, bytes, sizeof bytes);
      if (n <= 0) break;
      buffer_.append(bytes, static_cast<std::size_t>(n));
    }
    const std::size_t end = buffer_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
  }

  // Lets the child end; answers its exit status (99: it could not become
  // the other account).
  int finish() {
    if (pid_ <= 0) return status_;
    ::close(hold_);
    ::close(report_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int hold_ = -1;
  int status_ = -1;
  std::string buffer_;
};

void report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  (void)::write(fd, text.data(), text.size());
}

// Sends `request` (the body sent only as far as the server takes it) and
// answers how many bytes came back before the server closed, within 10 s.
std::size_t bytesAnswered(int port, const std::string& request) {
  const int fd = openConnection(port, "");
  if (fd < 0) return 0;
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::size_t received = 0;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return received;
}

// The server's resident memory, in bytes.
std::size_t residentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

// A POST to the song audio address declaring `bytes` of body, the header alone.
std::string uploadHeader(int port, std::size_t bytes, const std::string& headers) {
  return "POST /api/song/audio?id=morning-river HTTP/1.1\r\nHost: 127.0.0.1:" +
         std::to_string(port) +
         "\r\nContent-Type: audio/mpeg\r\nContent-Length: " + std::to_string(bytes) + "\r\n" +
         headers + "\r\n";
}

class ServeAccessTest : public ServeCommandTest {};

TEST_F(ServeAccessTest, AnotherAccountGetsNothingEvenWithTheKey) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const std::string token = tokenOf(roundTrip(port, get("/", self, server.cookie())).body);
  ASSERT_EQ(token.size(), 64u);
  // Everything the learner's browser would send, cookie and token included,
  // as a page of another account on another port could make it send.
  const std::string allowed = "Origin: http://" + self +
                              "\r\nContent-Type: application/json\r\nX-Quivo-Token: " + token +
                              "\r\n" + server.cookie();
  const std::vector<std::string> requests = {
      get("/", self, server.cookie()),
      get("/api/view", self, server.cookie()),
      get("/?key=" + server.key(), self),
      post(port, "/api/settings", R"({"dailyGoal":15})", allowed),
      "GET /api/live HTTP/1.1\r\nHost: " + self +
          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://" +
          self + "\r\n" + server.cookie() + "\r\n",
  };
  OtherAccount other([&](int out) {
    for (const std::string& request : requests) {
      report(out, std::to_string(bytesAnswered(port, request)));
    }
  });
  for (const std::string& request : requests) {
    EXPECT_EQ(other.line(), "0") << "answered another account: " << request.substr(0, 40);
  }
  EXPECT_EQ(other.finish(), 0);
  EXPECT_FALSE(fs::exists(state)) << "another account changed the settings";

  // 60 uploads of 31 MB: nothing is read, nothing held.
  const std::size_t before = residentBytes(server.pid());
  OtherAccount uploader([&](int out) {
    const std::string body(31u << 20, 'x');
    const std::string upload = uploadHeader(port, body.size(), allowed) + body;
    for (int i = 0; i < 60; ++i) (void)bytesAnswered(port, upload);
    report(out, "done");
  });
  std::size_t peak = before;
  std::atomic<bool> finished{false};
  std::thread sampler([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
      peak = std::max(peak, residentBytes(server.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::string done = uploader.line(std::chrono::seconds(300));
  finished = true;
  sampler.join();
  EXPECT_EQ(done, "done");
  EXPECT_EQ(uploader.finish(), 0);
  EXPECT_LT(peak - before, 64u << 20) << "from " << before << " to " << peak << " bytes";
  // The learner is served throughout.
  EXPECT_EQ(roundTrip(port, get("/api/view", self, server.cookie())).status, 200);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServeAccessTest, ARequestWithoutTheKeyIsRefusedOnItsHeader) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const std::string token = tokenOf(roundTrip(port, get("/", self, server.cookie())).body);
  const std::string origin = "Origin: http://" + self + "\r\n";
  struct Case {
    const char* name;
    std::string headers;
    int status;
  };
  const Case cases[] = {
      {"no cookie", origin + "X-Quivo-Token: " + token + "\r\n", 401},
      {"no token", origin + server.cookie(), 403},
      {"another origin",
       "Origin: http://127.0.0.1:1\r\nX-Quivo-Token: " + token + "\r\n" + server.cookie(), 403},
  };
  for (const Case& test : cases) {
    // Only the header is sent: the answer comes without the body.
    const Answer answer = roundTrip(port, uploadHeader(port, 31u << 20, test.headers));
    EXPECT_EQ(answer.status, test.status) << test.name;
    EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << test.name;
  }

  // 60 uploads of 31 MB without the key: memory stays where it was.
  const std::size_t before = residentBytes(server.pid());
  std::size_t peak = before;
  const std::string body(31u << 20, 'x');
  const std::string refused = uploadHeader(port, body.size(), origin) + body;
  for (int i = 0; i < 60; ++i) {
    (void)bytesAnswered(port, refused);
    peak = std::max(peak, residentBytes(server.pid()));
  }
  EXPECT_LT(peak - before, 64u << 20) << "from " << before << " to " << peak << " bytes";

  // Bodies admitted at once are bounded as a whole: a third of the largest
  // kind waits its turn (503) while two are being sent.
  const std::string keyed = origin + "X-Quivo-Token: " + token + "\r\n" + server.cookie();
  const int first = openConnection(port, uploadHeader(port, 32u << 20, keyed));
  const int second = openConnection(port, uploadHeader(port, 32u << 20, keyed));
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  int status = 0;
  for (int attempt = 0; attempt < 20 && status != 503; ++attempt) {
    const int third = openConnection(port, uploadHeader(port, 32u << 20, keyed));
    pollfd ready{third, POLLIN, 0};
    if (::poll(&ready, 1, 500) == 1) {
      char head[16] = {};
      if (::recv(third, head, sizeof head - 1, 0) > 12) status = std::atoi(head + 9);
    }
    ::close(third);
  }
  EXPECT_EQ(status, 503);
  ::close(first);
  ::close(second);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServeAccessTest, TheLearnerIsServedWhileOthersHoldWhatConnectionsTheyCan) {
  const rlim_t limit = raiseDescriptorLimit();
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const auto learnerServed = [&] {
    int served = 0;
    for (int i = 0; i < 100; ++i) {
      served += roundTrip(port, get("/favicon.svg", self, server.cookie())).status == 200 ? 1 : 0;
    }
    return served;
  };
  const std::size_t most = std::min<std::size_t>(3000, static_cast<std::size_t>(limit) - 64);

  // Another account opens all it can and starts a header on each.
  OtherAccount other([&](int out) {
    std::vector<int> held;
    while (held.size() < most) {
      const int fd = openConnection(port, "GET / HTTP/1.1\r\nHost: " + self);
      if (fd < 0) break;
      held.push_back(fd);
    }
    report(out, std::to_string(held.size()));
  });
  EXPECT_GT(std::stoul("0" + other.line()), 96u);
  EXPECT_EQ(learnerServed(), 100);
  EXPECT_EQ(other.finish(), 0);

  // The learner's own stray processes do the same: the oldest unfinished
  // header makes way, and a connection that has shown the key stays.
  const int keyed = openConnection(
      port, "GET /favicon.svg HTTP/1.1\r\nHost: " + self + "\r\n" + server.cookie() + "\r\n");
  ASSERT_GE(keyed, 0);
  char reply[65536];
  pollfd ready{keyed, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  ASSERT_GT(::recv(keyed, reply, sizeof reply, 0), 0);
  std::vector<int> strays;
  while (strays.size() < most) {
    const int fd = openConnection(port, "GET / HTTP/1.1\r\nHost: " + self);
    if (fd < 0) break;
    strays.push_back(fd);
  }
  const std::string again =
      "GET /favicon.svg HTTP/1.1\r\nHost: " + self + "\r\n" + server.cookie() + "\r\n";
  ASSERT_EQ(::send(keyed, again.data(), again.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(again.size()));
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  const ssize_t n = ::recv(keyed, reply, sizeof reply, 0);
  EXPECT_GT(n, 12);
  EXPECT_EQ(std::string(reply, static_cast<std::size_t>(std::max<ssize_t>(n, 0))).substr(0, 12),
            "HTTP/1.1 200");
  EXPECT_EQ(learnerServed(), 100);
  ::close(keyed);
  for (const int fd : strays) ::close(fd);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServeAccessTest, RefusesAKeyFileOthersCouldHavePlaced) {
  const fs::path keyFile = directory.path() / "learner-state.app-key";
  const std::string planted =
      R"({"key":")" + std::string(64, 'a') + R"(","csrfToken":")" + std::string(64, 'b') + "\"}\n";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* message;
  };
  const auto plant = [&](uid_t owner, mode_t mode) {
    lc::writeFileAtomically(keyFile, planted);
    ASSERT_EQ(::chown(keyFile.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(keyFile.c_str(), mode), 0);
  };
  const Case cases[] = {
      {"a key file of another account", [&] { plant(otherAccount, 0600); },
       "Tệp khóa của ứng dụng không phải của riêng bạn"},
      {"a key file others may read", [&] { plant(::geteuid(), 0644); },
       "Tệp khóa của ứng dụng không phải của riêng bạn"},
      {"a folder others may write in", [&] { ::chmod(directory.path().c_str(), 01777); },
       "Thư mục dữ liệu học để tài khoản khác ghi vào được"},
      {"a folder of another account",
       [&] { ::chown(directory.path().c_str(), otherAccount, otherAccount); },
       "Thư mục dữ liệu học để tài khoản khác ghi vào được"},
  };
  for (const Case& test : cases) {
    test.arrange();
    std::vector<std::string> all = {"serve", "--offline"};
    for (const std::string& argument : arguments()) all.push_back(argument);
    const auto result = runQuivo(all, quiet);
    EXPECT_EQ(result.exitCode, 4) << test.name << ": " << result.err;
    EXPECT_EQ(result.out, "") << test.name << ": no key is printed";
    EXPECT_EQ(result.err.rfind(std::string("quivo: ") + test.message, 0), 0u)
        << test.name << ": " << result.err;
    if (fs::exists(keyFile)) {
      EXPECT_EQ(lc::readFile(keyFile), planted) << test.name;
    }
    // Back to a sound place for the next case.
    ::chown(directory.path().c_str(), ::geteuid(), ::getegid());
    ::chmod(directory.path().c_str(), 0700);
    fs::remove(keyFile);
  }
}

}  // namespace
