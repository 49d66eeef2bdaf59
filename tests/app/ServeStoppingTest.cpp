// quivo serve when a change cannot happen or the server is told to stop:
// files written for a change that answered "nothing changed" are gone, and
// SIGTERM ends the process within a second, an assessment under way included.
#include <dirent.h>

#include <cstdint>

#include "ServedApp.h"

namespace {

// `seconds` of 16 kHz mono 16-bit PCM: a tone under noise, so that the
// recogniser has something to search through.
std::string recording(int seconds) {
  const std::uint32_t samples = 16000u * static_cast<std::uint32_t>(seconds);
  std::string wav;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  wav += "RIFF";
  put(36 + samples * 2, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(16000, 4);
  put(32000, 4);
  put(2, 2);
  put(16, 2);
  wav += "data";
  put(samples * 2, 4);
  std::uint32_t noise = 12345;
  for (std::uint32_t i = 0; i < samples; ++i) {
    noise = noise * 1103515245u + 12345u;
    const int tone = (i / 40) % 2 == 0 ? 3000 : -3000;
    put(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(tone + static_cast<int>(noise >> 20) - 2048)),
        2);
  }
  return wav;
}

// The regular files in `folder` (none when it does not exist).
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  return names;
}

// The children of process `pid`, whichever of its threads started them.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream list(task.path() / "children");
    pid_t child = 0;
    while (list >> child) children.push_back(child);
  }
  return children;
}

// Reads the answer on `fd` until the server closes it, within `seconds`.
std::string answerOn(int fd, int seconds) {
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  return reply;
}

class ServeStoppingTest : public ServeCommandTest {
 protected:
  void SetUp() override {
    ServeCommandTest::SetUp();
    ASSERT_EQ(
        runQuivo({"study", "start", "--state", state.string(), "--content", contentFile}).exitCode,
        0);
  }

  // The headers of a change from the page served by `server`.
  static std::string pageHeaders(const RunningServer& server, const std::string& type) {
    const std::string self = "127.0.0.1:" + std::to_string(server.port());
    const std::string token =
        tokenOf(roundTrip(server.port(), get("/", self, server.cookie())).body);
    return "Origin: http://" + self + "\r\nContent-Type: " + type + "\r\nX-Quivo-Token: " + token +
           "\r\n" + server.cookie();
  }

  fs::path songAudio = directory.path() / "song-audio";
};

TEST_F(ServeStoppingTest, AChangeThatChangedNothingLeavesNoFile) {
  const std::string audio = "ID3" + std::string(1 << 20, '\x01');
  const std::string upload = "/api/song/audio?id=morning-river";
  const std::string before = lc::readFile(state);
  {
    RunningServer server(arguments());
    ASSERT_GT(server.port(), 0) << server.line();
    const int port = server.port();
    const std::string headers = pageHeaders(server, "audio/mpeg");
    // Another process holds the state's lock throughout.
    const int held =
        ::open(lc::StateLock::lockFileOf(state).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // The wait for the lock ends: 503, and the audio is not kept.
    const Answer refused = roundTrip(port, post(port, upload, audio, headers));
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(filesIn(songAudio), std::vector<std::string>{});

    // SIGTERM with one upload waiting for the lock and one queued behind it.
    const int waiting = openConnection(port, post(port, upload, audio, headers));
    const int queued = openConnection(port, post(port, upload, audio, headers));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(server.stop(), 0);
    ::close(waiting);
    ::close(queued);
    ::close(held);
    EXPECT_EQ(filesIn(songAudio), std::vector<std::string>{});
    EXPECT_EQ(lc::readFile(state), before);
  }

  // Once the lock is free the audio is kept, in a folder of the learner's alone.
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const Answer kept = roundTrip(
      server.port(), post(server.port(), upload, audio, pageHeaders(server, "audio/mpeg")));
  EXPECT_EQ(kept.status, 200) << kept.body.substr(0, 200);
  EXPECT_EQ(filesIn(songAudio).size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat(songAudio.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ServeStoppingTest, EndsWithinASecondDuringAnAssessment) {
  RunningServer server(arguments());
  ASSERT_GT(server.port(), 0) << server.line();
  const int port = server.port();
  const Answer recorded =
      roundTrip(port, post(port, "/api/speaking/record?exercise=t-dish&mode=unscripted",
                           recording(60), pageHeaders(server, "audio/wav")));
  ASSERT_EQ(recorded.status, 200) << recorded.body.substr(0, 300);
  const std::string stored = lc::readFile(state);
  const std::string marker = "\"attempts\":[{\"id\":\"";
  const std::size_t at = stored.find(marker);
  ASSERT_NE(at, std::string::npos) << stored.substr(0, 300);
  const std::string attempt = stored.substr(at + marker.size(), 36);
  struct stat info {};
  ASSERT_EQ(::stat((directory.path() / "recordings").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const int assessing =
      openConnection(port, post(port, "/api/speaking/assess", R"({"id":")" + attempt + "\"}",
                                pageHeaders(server, "application/json")));
  ASSERT_GE(assessing, 0);
  // The assessment is under way once its process runs.
  std::vector<pid_t> assessor;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((assessor = childrenOf(server.pid())).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(assessor.size(), 1u) << "no assessment under way";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(server.stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
  EXPECT_EQ(::kill(assessor.front(), 0), -1) << "the assessor outlived the server";
  EXPECT_EQ(answerOn(assessing, 1).find("200 OK"), std::string::npos);
  ::close(assessing);
  EXPECT_EQ(lc::readFile(state), stored) << "the assessment was stored after all";
}

}  // namespace
