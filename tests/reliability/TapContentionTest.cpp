// Many quivo processes tap the widget at once on one shared container while
// readers look on: the file lock lets exactly one tap change the card at a
// time (none lost, none applied twice), and no reader ever sees half a file.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "Scale.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::runQuivo;

// Starts the widget tool over and over from several threads on one temporary container and checks
// the outcome by counting. An inotify watch counts the renames onto the interaction file, and that
// count alone tells which card must be stored at the end. Tapping threads look up the shown card
// and tap "next" on it, while reader threads decode the file and draw timelines until the tappers
// are done. The watch has to exist before the first tap, and its last events are drained after the
// counting thread is joined.
constexpr int cardCount = 200;

// Cards fall due at seconds 0 to 199 and every tap happens at 1000, so all are due, and due order,
// id order and index order agree. The final check relies on this to turn a count of changes into
// an id.
QuickPracticeSnapshot allDue() {
  QuickPracticeSnapshot snapshot{.schemaVersion = 1, .revision = "REV-RACE"};
  for (int i = 0; i < cardCount; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "%03d", i);
    snapshot.cards.push_back(WidgetStudyCard{.id = std::string("word:") + id,
                                             .wordID = std::string(id),
                                             .term = std::string("term ") + id,
                                             .meaningVi = "nghĩa",
                                             .subtitle = "",
                                             .dueAt = Instant{static_cast<double>(i)}});
    snapshot.dueDates.push_back(Instant{static_cast<double>(i)});
  }
  snapshot.dailyGoal = 10;
  return snapshot;
}

// Counts the renames that committed a new interaction file.
int committedWrites(int watch) {
  int writes = 0;
  // Aligned because event records are read in place from the buffer.
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    // The watch is non-blocking, so an empty queue makes the read fail instead of wait, which ends
    // the drain.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // After an overflow the kernel has dropped events, so no count can be right.
      if (event->mask & IN_Q_OVERFLOW) return -1;
      if (event->len > 0 && std::string(event->name) == "widget-interaction.json") ++writes;
      // Records vary in length: the name is padded with NULs and `len` includes the padding, so
      // the next header starts after both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return writes;
}

TEST(TapContentionTest, ConcurrentTappingProcessesWithReadersLoseNothing) {
  const testing::TemporaryDirectory directory;
  const fs::path container = directory / "container";
  const QuickPracticeSnapshot snapshot = allDue();
  // Written before the watch is added, since a watch needs an existing directory and nothing
  // earlier in the test makes the container.
  writeFileAtomically(container / "widget-study.json", json::encode(snapshot));
  const fs::path interactionFile = container / "widget-interaction.json";

  const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.valid());
  // Watches the directory, not the file, because each commit renames a new file into place.
  // Writing a temporary raises no such event.
  ASSERT_GE(::inotify_add_watch(watch.get(), container.c_str(), IN_MOVED_TO), 0);

  const auto shownCard = [&] {
    QuickPracticeInteraction interaction;
    try {
      interaction = json::decode<QuickPracticeInteraction>(readFile(interactionFile));
    } catch (const fs::filesystem_error&) {
      // no tap yet
    }
    // Before the first commit the default interaction is used. The dereference relies on the
    // snapshot having due cards.
    return interaction.card(snapshot, Instant{1000}, Calendar::utc())->id;
  };

  std::atomic<bool> tapping = true;
  // Events are drained as they come: the kernel merges an event into an
  // identical one still unread, which would hide commits.
  std::atomic<int> drained = 0;
  std::atomic<bool> counting = true;
  std::thread counter([&] {
    while (counting) {
      const int n = committedWrites(watch.get());
      if (n < 0) {
        // Far enough below zero that later events cannot lift the sum to 1, so the check on
        // `writes` fails.
        drained = -1000000;
        return;
      }
      drained += n;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  std::atomic<int> reads = 0;
  std::atomic<int> torn = 0;
  std::atomic<int> timelines = 0;
  std::atomic<int> failedTimelines = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (tapping) {
        std::string bytes;
        try {
          bytes = readFile(interactionFile);
        } catch (const fs::filesystem_error&) {
          continue;
        }
        ++reads;
        try {
          const auto stored = json::decode<QuickPracticeInteraction>(bytes);
          // Every tap here stores this revision and a card, so a file that parses but lacks either
          // also counts as torn.
          if (stored.revision != snapshot.revision || !stored.cardID) ++torn;
        } catch (const json::DecodingError&) {
          ++torn;
        }
      }
    });
  }
  // A widget drawing its timeline from the same container as it changes.
  readers.emplace_back([&] {
    while (tapping) {
      const auto result = runQuivo({"widget", "timeline", "--container", container.string(), "--at",
                                    "1000", "--time-zone", "UTC"});
      ++timelines;
      if (result.exitCode != 0 || !result.out.starts_with("{\"entries\":[")) ++failedTimelines;
    }
  });

  const int processes = testing::scaled(4, 16);
  const int tapsEach = testing::scaled(12, 200);
  std::atomic<int> failedTaps = 0;
  std::vector<std::thread> tappers;
  for (int p = 0; p < processes; ++p) {
    tappers.emplace_back([&] {
      for (int i = 0; i < tapsEach; ++i) {
        // Tap "next" on the card as last drawn; a tap on a card another
        // process has already moved past is declined.
        const auto result = runQuivo({"widget", "tap", "--container", container.string(), "--at",
                                      "1000", "--time-zone", "UTC", "--revision", "REV-RACE",
                                      "--card-id", shownCard(), "--action", "next"});
        // A declined tap must exit with 0 too, as stale taps are normal here.
        if (result.exitCode != 0) ++failedTaps;
      }
    });
  }
  for (std::thread& tapper : tappers) tapper.join();
  tapping = false;
  for (std::thread& reader : readers) reader.join();

  counting = false;
  counter.join();
  // The counter is joined, so nothing else reads the watch while this picks up the events since
  // its last pass.
  const int writes = drained + committedWrites(watch.get());
  std::printf("[ reliability ] %d processes x %d taps: %d changes, %d strict reads, %d timelines\n",
              processes, tapsEach, writes, reads.load(), timelines.load());
  EXPECT_EQ(failedTaps, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(failedTimelines, 0) << "of " << timelines << " timelines";
  ASSERT_GE(writes, 1) << "(-1: inotify queue overflow)";
  ASSERT_LE(writes, processes * tapsEach);
  // Each change moved exactly one card on from the first.
  char expected[16];
  // 48 changes lead to "word:048", and 200 wrap round to "word:000". Had two processes both moved
  // card 5 to 6, two renames would count for one step and the stored id would lag behind.
  std::snprintf(expected, sizeof expected, "word:%03d", writes % cardCount);
  EXPECT_EQ(json::decode<QuickPracticeInteraction>(readFile(interactionFile)),
            (QuickPracticeInteraction{"REV-RACE", expected, false}));
  for (const auto& entry : fs::directory_iterator(container)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".widget-interaction.json.tmp-"))
        << entry.path();
  }
}

}  // namespace
}  // namespace lc
