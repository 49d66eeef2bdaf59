// quivo serve as a process: what it prints, the errors before it listens,
// the key and the request rules on a real socket, the bounds on slow
// clients, a lock held by another process, and the files it leaves.
#include <regex>

#include "LearningCore/foundation/LearningError.h"
#include "ServedApp.h"

namespace {

TEST_F(ServeCommandTest, ServesThePageAndKeepsEveryRule) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(server.key().size(), 64u) << server.line();
  EXPECT_EQ(server.line(), "{\"url\":\"http://" + self + "/?key=" + server.key() + "\"}\n");
  const std::string cookie = server.cookie();

  const Answer page = roundTrip(port, get("/", self, cookie));
  ASSERT_EQ(page.status, 200) << page.head;
  EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos) << "no inline script";
  const std::string token = tokenOf(page.body);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(token, server.key());
  // Only the address listened on: localhost may reach another family's
  // listener, another account's.
  for (const std::string& host :
       {"localhost:" + std::to_string(port), "[::1]:" + std::to_string(port)}) {
    EXPECT_EQ(roundTrip(port, get("/", host, cookie)).status, 403) << host;
  }

  // Every screen has its own address, answered with the page; reading
  // changes nothing: no state file appears.
  for (const char* path : {"/",
                           "/study",
                           "/library/words",
                           "/library/phrases",
                           "/words/word-airport",
                           "/insights",
                           "/speaking",
                           "/songs",
                           "/songs/morning-river",
                           "/settings",
                           "/widget",
                           "/main.js",
                           "/study.js",
                           "/app.css",
                           "/api/view",
                           "/widget/medium-dark.svg",
                           "/api/session/start",
                           "/api/songs",
                           "/api/word?id=word-airport",
                           "/api/practice"}) {
    const Answer answer = roundTrip(port, get(path, self, cookie));
    EXPECT_EQ(answer.status, std::string(path) == "/api/session/start" ? 404 : 200) << path;
  }
  for (const char* path : {"/progress", "/welcome", "/api/progress", "/api/progress?days=30",
                           "/vendor/chart.min.js"}) {
    EXPECT_EQ(roundTrip(port, get(path, self, cookie)).status, 200) << path;
  }
  for (const char* path :
       {"/api/progress?days=0", "/api/progress?days=3661", "/api/progress?days=x"}) {
    EXPECT_EQ(roundTrip(port, get(path, self, cookie)).status, 400) << path;
  }
  EXPECT_FALSE(fs::exists(state));
  // Nothing outside the built-in assets is served.
  for (const char* path :
       {"/../CMakeLists.txt", "/%2e%2e/etc/passwd", "/etc/passwd", "/web/main.js", "/words/a/b",
        "/library", "/songs/song-1", "/media/song-1"}) {
    EXPECT_EQ(roundTrip(port, get(path, self, cookie)).status, 404) << path;
  }

  const std::string origin = "Origin: http://" + self + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string withToken = "X-Quivo-Token: " + token + "\r\n";
  const std::string allowed = origin + json + withToken + cookie;
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::string tooManyFields = [&] {
    std::string headers;
    for (int i = 0; i < 60; ++i) headers += "X-Filler-" + std::to_string(i) + ": x\r\n";
    return post(port, "/api/session/start", "{}", allowed + headers);
  }();
  const Case refused[] = {
      {"another Host", get("/", "evil.example:" + std::to_string(port), cookie), 403},
      {"another port in Host", get("/", "127.0.0.1:1", cookie), 403},
      {"two Host headers", get("/", self, cookie + "Host: " + self + "\r\n"), 400},
      {"two Host headers, the second foreign", get("/", self, cookie + "Host: evil.example\r\n"),
       400},
      {"no Host", "GET / HTTP/1.0\r\n\r\n", 400},
      {"no cookie", post(port, "/api/session/start", "{}", origin + json + withToken), 401},
      {"no token", post(port, "/api/session/start", "{}", origin + json + cookie), 403},
      {"a wrong token",
       post(port, "/api/session/start", "{}",
            origin + json + cookie + "X-Quivo-Token: " + std::string(64, '0') + "\r\n"),
       403},
      {"the key as the token",
       post(port, "/api/session/start", "{}",
            origin + json + cookie + "X-Quivo-Token: " + server.key() + "\r\n"),
       403},
      {"no Origin", post(port, "/api/session/start", "{}", json + withToken + cookie), 403},
      {"another Origin",
       post(port, "/api/session/start", "{}",
            "Origin: http://evil.example\r\n" + json + withToken + cookie),
       403},
      {"a form",
       post(port, "/api/session/start", "a=b",
            origin + withToken + cookie + "Content-Type: application/x-www-form-urlencoded\r\n"),
       415},
      {"PUT",
       "PUT /api/session/start HTTP/1.1\r\nHost: " + self + "\r\n" + cookie +
           "Content-Length: 0\r\n\r\n",
       405},
      {"a body too large", post(port, "/api/session/start", std::string(64 * 1024, ' '), allowed),
       413},
      {"too many header fields", tooManyFields, 431},
      {"a header too large",
       get("/", self, cookie).insert(16, "X-Big: " + std::string(10000, 'x') + "\r\n"), 431},
      {"garbage", "HELLO\r\n\r\n", 400},
  };
  for (const Case& test : refused) {
    EXPECT_EQ(roundTrip(port, test.request).status, test.status) << test.name;
  }
  EXPECT_FALSE(fs::exists(state)) << "a refused request wrote the state";

  // The page's own requests work.
  const Answer started = roundTrip(port, post(port, "/api/session/start", "{}", allowed));
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_NE(started.body.find("\"session\":{\"id\""), std::string::npos);
  ASSERT_TRUE(fs::exists(state));
  EXPECT_TRUE(fs::exists(container / "widget-study.json"));

  // Refusals are the learner's Vietnamese sentence for what went wrong, with
  // no path and no English.
  struct Refused {
    const char* path;
    const char* body;
    const char* sentence;
  };
  const Refused bad[] = {
      {"/api/review", R"({"wordID":"word-airport","rating":"soon","sessionID":"s"})",
       "Mức đánh giá không hợp lệ."},
      {"/api/review", R"({"wordID":"no-such-word","rating":"again","sessionID":"s"})",
       "Từ này không có trong khóa học."},
      {"/api/review", R"({"wordID":"","rating":"again","sessionID":"s"})",
       "Từ này không có trong khóa học."},
      {"/api/review", "{not json", "Yêu cầu không hợp lệ."},
      {"/api/settings", R"({"dailyGoal":7})", "Mục tiêu mỗi ngày phải là 5, 10 hoặc 15 từ."},
      {"/api/settings", R"({"level":"Z9"})", "Khóa học không có trình độ này."},
      {"/api/bookmark", R"({"kind":"word","id":"no-such-word","on":true})",
       "Từ này không có trong khóa học."},
  };
  const std::string before = lc::readFile(state);
  for (const Refused& test : bad) {
    const Answer answer = roundTrip(port, post(port, test.path, test.body, allowed));
    EXPECT_EQ(answer.status, 400) << test.body;
    EXPECT_EQ(answer.body.rfind("{\"error\":\"" + std::string(test.sentence) + "\"", 0), 0u)
        << test.body << " answered " << answer.body;
  }
  EXPECT_EQ(lc::readFile(state), before) << "a refused change wrote the state";

  // Settings besides the theme, changed through the app.
  std::string level;
  {
    const std::string view = roundTrip(port, get("/api/view", self, cookie)).body;
    const std::size_t levels = view.find("\"levels\":[\"");
    ASSERT_NE(levels, std::string::npos);
    level = view.substr(levels + 11, view.find('"', levels + 11) - levels - 11);
  }
  const Answer saved = roundTrip(
      port, post(port, "/api/settings",
                 R"({"dailyGoal":15,"autoSpeak":true,"slowSpeech":true,"level":")" + level + "\"}",
                 allowed));
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string stored = lc::readFile(state);
  for (const std::string& expected :
       {std::string("\"dailyGoal\":15"), std::string("\"autoSpeak\":true"),
        std::string("\"slowSpeech\":true"), "\"level\":\"" + level + "\""}) {
    EXPECT_NE(stored.find(expected), std::string::npos) << expected << " in " << stored;
  }

  // A state file another process left undecodable: changes are refused and
  // nothing is written; reading still works and says why, in Vietnamese.
  lc::writeFileAtomically(state, "{\"schemaVersion\":1,");
  const Answer refusedChange = roundTrip(port, post(port, "/api/session/start", "{}", allowed));
  EXPECT_EQ(refusedChange.status, 409) << refusedChange.body;
  EXPECT_NE(refusedChange.body.find("Chưa có gì thay đổi"), std::string::npos)
      << refusedChange.body;
  EXPECT_EQ(lc::readFile(state), "{\"schemaVersion\":1,");
  const Answer view = roundTrip(port, get("/api/view", self, cookie));
  EXPECT_EQ(view.status, 200);
  EXPECT_NE(view.body.find("\"stateError\":\"Không đọc được dữ liệu học."), std::string::npos)
      << view.body.substr(0, 300);
  EXPECT_EQ(view.body.find(directory.path().string()), std::string::npos) << "no paths";

  // A state the library refuses (a newer version, a broken rule): the
  // library's own text, as the tool prints it, and nothing written.
  const std::pair<std::string, lc::LearningError::Case> refusals[] = {
      {std::regex_replace(stored, std::regex("\"schemaVersion\":1"), "\"schemaVersion\":2"),
       lc::LearningError::unsupportedVersion},
      {std::regex_replace(stored, std::regex("\"dailyGoal\":15"), "\"dailyGoal\":7"),
       lc::LearningError::invalidState},
  };
  for (const auto& [refused, which] : refusals) {
    ASSERT_NE(refused, stored);
    lc::writeFileAtomically(state, refused);
    const std::string description(lc::LearningError(which).description());
    const Answer shown = roundTrip(port, get("/api/view", self, cookie));
    EXPECT_NE(shown.body.find("\"stateError\":\"" + description + "\""), std::string::npos)
        << shown.body.substr(0, 300);
    const Answer change = roundTrip(port, post(port, "/api/session/start", "{}", allowed));
    EXPECT_EQ(change.status, 409) << change.body;
    EXPECT_NE(change.body.find(description), std::string::npos) << change.body;
    EXPECT_EQ(lc::readFile(state), refused);
  }

  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServeCommandTest, TheKeyOpensTheAppAndOutlivesARestart) {
  std::string key;
  {
    RunningServer server(arguments());
    ASSERT_GT(server.port(), 0) << server.line();
    const int port = server.port();
    const std::string self = "127.0.0.1:" + std::to_string(port);
    key = server.key();

    // Without the key: a short Vietnamese page, nothing of the app.
    for (const char* path : {"/", "/study", "/main.js", "/api/view", "/widget/small-light.svg",
                             "/favicon.svg", "/api/live", "/?key=0000"}) {
      const Answer answer = roundTrip(port, get(path, self));
      EXPECT_EQ(answer.status, 401) << path;
      EXPECT_NE(answer.body.find("quivo serve"), std::string::npos) << path;
      EXPECT_NE(answer.body.find("lang=\"vi\""), std::string::npos) << path;
      EXPECT_EQ(answer.body.find("quivo-token"), std::string::npos) << path;
      EXPECT_EQ(answer.body.find("session"), std::string::npos) << path;
    }
    // The printed address: the cookie and a redirect without the key.
    const Answer opened = roundTrip(port, get("/study?key=" + key + "&x=1", self));
    EXPECT_EQ(opened.status, 303) << opened.head;
    EXPECT_EQ(header(opened, "Location"), "/study?x=1");
    EXPECT_EQ(header(opened, "Set-Cookie")
                  .rfind("quivo-key-" + std::to_string(port) + "=" + key +
                             "; Path=/; HttpOnly; SameSite=Strict",
                         0),
              0u)
        << header(opened, "Set-Cookie");
    EXPECT_EQ(roundTrip(port, get("/", self, server.cookie())).status, 200);
    // Another server's cookie does not open this one.
    EXPECT_EQ(roundTrip(port, get("/", self, "Cookie: quivo-key-1=" + key + "\r\n")).status, 401);
    EXPECT_EQ(server.stop(), 0);
  }
  struct stat info {};
  ASSERT_EQ(::stat((directory.path() / "learner-state.app-key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    RunningServer again(arguments());
    EXPECT_EQ(again.key(), key) << "a restart keeps the key";
  }
  {
    std::vector<std::string> renewed = arguments();
    renewed.push_back("--new-key");
    RunningServer replaced(renewed);
    ASSERT_EQ(replaced.key().size(), 64u) << replaced.line();
    EXPECT_NE(replaced.key(), key);
    const std::string self = "127.0.0.1:" + std::to_string(replaced.port());
    EXPECT_EQ(
        roundTrip(replaced.port(),
                  get("/", self,
                      "Cookie: quivo-key-" + std::to_string(replaced.port()) + "=" + key + "\r\n"))
            .status,
        401)
        << "the old key opens nothing";
  }
}

TEST_F(ServeCommandTest, AClientThatStopsSendingIsClosedAfterTheHeaderBound) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const auto started = std::chrono::steady_clock::now();
  const int fd = openConnection(server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1");
  ASSERT_GE(fd, 0);
  pollfd ready{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 15000), 1) << "still open after 15 s";
  char byte;
  EXPECT_LE(::recv(fd, &byte, 1, 0), 0) << "closed without an answer";
  const auto waited = std::chrono::steady_clock::now() - started;
  // The header has a bound of its own, shorter than the body's.
  EXPECT_GE(waited, std::chrono::seconds(4));
  EXPECT_LT(waited, std::chrono::seconds(9));  // under the body's 10 s
  ::close(fd);
  // Meanwhile and after, others are served.
  EXPECT_EQ(
      roundTrip(server.port(),
                get("/favicon.svg", "127.0.0.1:" + std::to_string(server.port()), server.cookie()))
          .status,
      200);
}

// Whether process `pid` has `file` open (a change opens the state's lock
// file when it starts to wait for the lock, and closes it when done).
bool hasOpen(pid_t pid, const fs::path& file) {
  const fs::path wanted = fs::weakly_canonical(file);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == wanted) return true;
  }
  return false;
}

TEST_F(ServeCommandTest, ALockHeldElsewhereHoldsUpNothingButTheChange) {
  ASSERT_EQ(
      runQuivo({"study", "start", "--state", state.string(), "--content", contentFile}).exitCode,
      0);
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const std::string cookie = server.cookie();
  const std::string token = tokenOf(roundTrip(port, get("/", self, cookie)).body);
  const std::string allowed = "Origin: http://" + self +
                              "\r\nContent-Type: application/json\r\nX-Quivo-Token: " + token +
                              "\r\n" + cookie;
  const std::string before = lc::readFile(state);
  // The widget's first pictures are drawn on the server's thread for the
  // first view, before it is answered: what is timed below is the lock alone.
  ASSERT_EQ(roundTrip(port, get("/api/view", self, cookie)).status, 200);

  // Another process's writer: the lock beside the state file.
  const fs::path lockFile = lc::StateLock::lockFileOf(state);
  const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const auto started = std::chrono::steady_clock::now();
  const int waiting =
      openConnection(port, post(port, "/api/settings", R"({"dailyGoal":15})", allowed));
  ASSERT_GE(waiting, 0);
  // Pages, assets and the view answer at once meanwhile.
  for (const char* path : {"/favicon.svg", "/study", "/api/view"}) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(roundTrip(port, get(path, self, cookie)).status, 200) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << path;
  }
  // The change gives up after five seconds and changes nothing.
  std::string reply;
  for (;;) {
    pollfd ready{waiting, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(waiting, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(waiting);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
  EXPECT_NE(reply.find("thử lại"), std::string::npos) << reply;
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::seconds(8));
  EXPECT_EQ(lc::readFile(state), before);

  // A change waiting for the lock does not hold up SIGTERM. It waits once
  // the server has opened the lock file (the one that gave up closed it).
  ASSERT_FALSE(hasOpen(server.pid(), lockFile));
  const int second =
      openConnection(port, post(port, "/api/settings", R"({"dailyGoal":15})", allowed));
  ASSERT_GE(second, 0);
  const auto asked = std::chrono::steady_clock::now();
  while (!hasOpen(server.pid(), lockFile) &&
         std::chrono::steady_clock::now() - asked < std::chrono::seconds(4)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(hasOpen(server.pid(), lockFile)) << "the change is not waiting for the lock";
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(server.stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
  ::close(second);
  ::close(held);
  EXPECT_EQ(lc::readFile(state), before);
}

TEST_F(ServeCommandTest, ARatingSavedAnswersSuccessWhenTheWidgetCannotBeUpdated) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const std::string cookie = server.cookie();
  const std::string token = tokenOf(roundTrip(port, get("/", self, cookie)).body);
  const std::string allowed = "Origin: http://" + self +
                              "\r\nContent-Type: application/json\r\nX-Quivo-Token: " + token +
                              "\r\n" + cookie;
  const Answer started = roundTrip(port, post(port, "/api/session/start", "{}", allowed));
  ASSERT_EQ(started.status, 200) << started.body;

  // The snapshot's place taken by a folder: publishing fails.
  fs::remove(container / "widget-study.json");
  fs::create_directories(container / "widget-study.json" / "in-the-way");
  const std::string session =
      started.body.substr(started.body.find("\"session\":{\"id\":\"") + 17, 36);
  const std::size_t card = started.body.find("\"card\":{\"word\":{\"id\":\"");
  ASSERT_NE(card, std::string::npos) << started.body;
  const std::string word =
      started.body.substr(card + 22, started.body.find('"', card + 22) - card - 22);
  const Answer rated = roundTrip(
      port,
      post(port, "/api/review",
           R"({"wordID":")" + word + R"(","rating":"remembered","sessionID":")" + session + "\"}",
           allowed));
  EXPECT_EQ(rated.status, 200) << rated.body;
  EXPECT_NE(rated.body.find("\"notice\":\"Đã lưu. Widget chưa cập nhật được"), std::string::npos)
      << rated.body.substr(0, 300);
  EXPECT_NE(lc::readFile(state).find("\"rating\":\"remembered\""), std::string::npos);

  // Once the folder is gone, the next change publishes again.
  fs::remove_all(container / "widget-study.json");
  const Answer next = roundTrip(port, post(port, "/api/settings", R"({"dailyGoal":10})", allowed));
  EXPECT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(next.body.find("\"notice\""), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(container / "widget-study.json"));
}

// The hours the view's widget entry is ahead of UTC in the server's zone:
// its clock time against its UTC date.
int zoneHours(const std::string& view) {
  const std::size_t date = view.find("\"entryDate\":\"");
  const std::size_t time = view.find("\"entryTime\":\"");
  if (date == std::string::npos || time == std::string::npos) return -1;
  const int utc = std::stoi(view.substr(date + 13 + 11, 2));
  const int local = std::stoi(view.substr(time + 13, 2));
  return ((local - utc) % 24 + 24) % 24;
}

TEST_F(ServeCommandTest, FollowsTheMachinesZoneWhileRunning) {
  // The server runs in a mount namespace of its own, with an overlay on
  // /etc, so that its /etc/localtime can change under it without touching
  // the machine's (this needs root, as the CI runs).
  ASSERT_EQ(::geteuid(), 0u) << "this test changes /etc/localtime in a namespace: run it as root";
  const fs::path upper = directory.path() / "etc-upper";
  const fs::path work = directory.path() / "etc-work";
  fs::create_directories(upper);
  fs::create_directories(work);
  std::vector<std::string> options = arguments();
  ASSERT_EQ(std::getenv("TZ"), nullptr) << "TZ would name the zone instead of /etc/localtime";
  const auto zone = std::find(options.begin(), options.end(), "--time-zone");
  options.erase(zone, zone + 2);  // the machine's zone, as it is at each use
  const std::string script =
      "mount -t overlay overlay -o lowerdir=/etc,upperdir=" + upper.string() +
      ",workdir=" + work.string() +
      " /etc && ln -sfn /usr/share/zoneinfo/Etc/UTC /etc/localtime && exec \"$0\" \"$@\"";
  RunningServer server(options,
                       {"unshare", "--mount", "--propagation", "private", "sh", "-c", script});
  ASSERT_GT(server.port(), 0) << server.line();
  const std::string self = "127.0.0.1:" + std::to_string(server.port());
  auto view = [&] {
    return roundTrip(server.port(), get("/api/view", self, server.cookie())).body;
  };
  ASSERT_EQ(zoneHours(view()), 0) << view().substr(0, 400);

  // The machine moves to Tokyo: the next view is in Tokyo's time, and so is
  // the widget's entry after its next reload.
  const fs::path localtime =
      fs::path("/proc") / std::to_string(server.pid()) / "root/etc/localtime";
  const fs::path replacement = localtime.parent_path() / "localtime.new";
  fs::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", replacement);
  fs::rename(replacement, localtime);
  // A change of the state publishes and requests a reload, which the
  // widget's entry follows.
  const std::string token = tokenOf(roundTrip(server.port(), get("/", self, server.cookie())).body);
  const Answer changed = roundTrip(
      server.port(), post(server.port(), "/api/settings", R"({"dailyGoal":15})",
                          "Origin: http://" + self +
                              "\r\nContent-Type: application/json\r\nX-Quivo-Token: " + token +
                              "\r\n" + server.cookie()));
  ASSERT_EQ(changed.status, 200) << changed.body.substr(0, 200);
  EXPECT_EQ(zoneHours(view()), 9) << view().substr(0, 400);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServeCommandTest, WarnsWhenTheAddressIsNotLoopback) {
  // A documentation address (TEST-NET-1) that no machine has: the warning
  // comes before listening, which then fails; nothing listens anywhere.
  const auto result = runQuivo(
      [&] {
        std::vector<std::string> all = {"serve"};
        for (const std::string& argument : arguments({"--address", "192.0.2.1"})) {
          all.push_back(argument);
        }
        return all;
      }(),
      quiet);
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_NE(result.err.find("quivo: warning: serving on 192.0.2.1, which other machines may reach"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("cannot listen"), std::string::npos) << result.err;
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
    // One line, and a second with the file and position when there is one.
    EXPECT_GE(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
  ::close(busy);
  EXPECT_EQ(lc::readFile(broken), "{\"schemaVersion\":");
}

}  // namespace
