// Taps in real, separate quivo processes meeting on one shared container:
// the file lock serialises them, readers never see half a file, and a
// failed write changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/foundation/UniqueFd.h"
#include "LumoraWidget/WidgetFixtures.h"
#include "support/FlockWaiters.h"
#include "support/RunQuivo.h"

namespace lumora {
namespace {

using lc::testing::someoneWaitsForFlock;
using lc::testing::runQuivo;
using namespace std::chrono_literals;

class WidgetProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<lc::WidgetStudyCard> cards;
    for (int i = 0; i < 200; ++i) {
      char id[8];
      std::snprintf(id, sizeof id, "%03d", i);
      cards.push_back(testing::word(id, i));  // all due, in id order
    }
    snapshot = testing::snapshotOf(std::move(cards));
    fixture.writeSnapshot(snapshot);
  }

  lc::testing::QuivoResult tap(const std::string& revision, const std::string& cardID,
                               const std::string& action) const {
    return runQuivo({"widget", "tap", "--container", fixture.container().string(), "--at", "1000",
                     "--time-zone", "UTC", "--revision", revision, "--card-id", cardID, "--action",
                     action});
  }

  // The card the widget shows now, as a fresh timeline would draw it.
  std::string shownCard() const {
    const auto interaction = fixture.store().readInteraction();
    return interaction.card(snapshot, lc::Instant{1000}, lc::Calendar::utc())->id;
  }

  testing::ContainerFixture fixture;
  lc::QuickPracticeSnapshot snapshot;
};

TEST_F(WidgetProcessTest, ConcurrentNextTapsAdvanceOneCardPerChange) {
  std::filesystem::create_directories(fixture.container());
  // Every committed write is one rename onto the interaction file.
  const lc::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.valid());
  ASSERT_GE(::inotify_add_watch(watch.get(), fixture.container().c_str(), IN_MOVED_TO), 0);

  // Events are read as they come, not at the end: a full or long unread
  // queue may merge or drop events and hide commits.
  int writes = 0;
  bool overflowed = false;
  const auto drainEvents = [&] {
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(watch.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed = true;
        if (event->len > 0 && std::string(event->name) == "widget-interaction.json") ++writes;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  };

  std::atomic<bool> tapping = true;
  std::atomic<int> reads = 0;
  std::atomic<int> partial = 0;
  std::thread reader([&] {
    const auto path = fixture.file("widget-interaction.json");
    while (tapping) {
      drainEvents();
      std::string bytes;
      try {
        bytes = lc::readFile(path);
      } catch (const std::filesystem::filesystem_error&) {
        continue;  // not written yet
      }
      ++reads;
      try {
        (void)lc::json::decode<lc::QuickPracticeInteraction>(bytes);
      } catch (const lc::json::DecodingError&) {
        ++partial;
      }
    }
  });

  std::atomic<int> failures = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        const auto result = tap("REV-1", shownCard(), "next");
        if (result.exitCode != 0 || result.out != "{\"reloadRequested\":true}\n") ++failures;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  tapping = false;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";

  drainEvents();
  ASSERT_FALSE(overflowed);
  // Each change moved exactly one card on from the first: none lost to a
  // concurrent tap, none applied twice.
  ASSERT_GE(writes, 1);
  ASSERT_LE(writes, 400);
  char expected[16];
  std::snprintf(expected, sizeof expected, "word:%03d", writes % 200);
  EXPECT_EQ(fixture.store().readInteraction(),
            (lc::QuickPracticeInteraction{"REV-1", expected, false}));
}

TEST_F(WidgetProcessTest, ATapWaitsForTheLockHolderThenProceeds) {
  std::filesystem::create_directories(fixture.container());
  lc::UniqueFd held(
      ::open(fixture.file("widget-interaction.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  struct stat lockFile {};
  ASSERT_EQ(::fstat(held.get(), &lockFile), 0);

  std::atomic<bool> finished = false;
  lc::testing::QuivoResult result;
  std::thread tapper([&] {
    result = tap("REV-1", "word:000", "reveal");
    finished = true;
  });
  // The tap is seen blocked on the lock (not merely slow to start); the
  // wait for that state is bounded, the state itself is not a matter of time.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!someoneWaitsForFlock(lockFile.st_ino) && !finished &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(someoneWaitsForFlock(lockFile.st_ino)) << "no tap blocked on the lock";
  EXPECT_FALSE(finished) << "the tap did not wait for the lock";
  EXPECT_FALSE(fixture.interactionBytes());

  held.reset();  // hand the lock over
  tapper.join();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "{\"reloadRequested\":true}\n");
  EXPECT_EQ(fixture.store().readInteraction(),
            (lc::QuickPracticeInteraction{"REV-1", "word:000", true}));
}

TEST_F(WidgetProcessTest, ReadersDrawWhileAnotherProcessHoldsTheLock) {
  ASSERT_EQ(tap("REV-1", "word:000", "reveal").exitCode, 0);
  lc::UniqueFd held(::open(fixture.file("widget-interaction.lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  // Were they to take the lock, these would block for good (ctest's timeout).
  for (const char* command : {"timeline", "snapshot"}) {
    const auto result = runQuivo({"widget", command, "--container", fixture.container().string(),
                                  "--at", "1000", "--time-zone", "UTC"});
    EXPECT_EQ(result.exitCode, 0) << command << ": " << result.err;
    EXPECT_NE(result.out.find("\"cardID\":\"word:000\""), std::string::npos)
        << command << ": " << result.out.substr(0, 300);
  }
}

TEST_F(WidgetProcessTest, AFailedWriteKeepsTheOldFileAndRequestsNoReload) {
  // The taps run as an ordinary user even under root, which directory
  // modes would not stop.
  const auto unprivilegedTap = [&](const std::string& action) {
    return runQuivo(
        {"widget", "tap", "--container", fixture.container().string(), "--at", "1000",
         "--time-zone", "UTC", "--revision", "REV-1", "--card-id", "word:000", "--action", action},
        {}, lc::testing::RunAs::unprivileged);
  };
  lc::testing::giveToUnprivilegedUser(fixture.directory.path());
  ASSERT_EQ(unprivilegedTap("reveal").exitCode, 0);
  const auto before = fixture.interactionBytes();
  ASSERT_TRUE(before);
  // A container that refuses the temporary the atomic write needs.
  std::filesystem::permissions(
      fixture.container(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto result = unprivilegedTap("hide");
  std::filesystem::permissions(fixture.container(), std::filesystem::perms::owner_all);
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_EQ(fixture.interactionBytes(), before);
}

}  // namespace
}  // namespace lumora
