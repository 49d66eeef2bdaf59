// Writers killed with SIGKILL at random moments, hundreds of times: the file
// they were replacing always loads whole and equals one of the versions
// written, and the temporaries of killed writers do not pile up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "Scale.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

constexpr int wordCount = 4000;  // about 250 kB of JSON

// Version `k` of a large learner state: every record carries k, so a file
// mixing two versions cannot pass for either.
AppState stateVersion(std::int64_t k) {
  AppState state;
  for (int i = 0; i < wordCount; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "word-%05d", i);
    state.progress[id] = WordProgress{.dueAt = Instant{1000.0 * static_cast<double>(k) + i},
                                      .stage = k % 5,
                                      .streak = k,
                                      .lastSuccess = Instant{static_cast<double>(k)}};
  }
  state.bookmarks = {"version-" + std::to_string(k)};
  return state;
}

std::size_t temporaryCount(const fs::path& file) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(temporaryPrefix(file))) ++count;
  }
  return count;
}

// Starts a child running `work` forever and kills it after a random delay
// of up to `maxDelay` from the moment it calls the `started` it is given
// (just before its writes begin, so that a slow start does not eat the
// delay), and after `trigger` returns, when one is given.
template <class Work>
void killMidway(std::mt19937& random, std::chrono::microseconds maxDelay, Work work,
                const std::function<void()>& trigger = {}) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    const auto started = [&] {
      const char byte = 1;
      if (ready[1] >= 0 && ::write(ready[1], &byte, 1) == 1) ::close(ready[1]);
      ready[1] = -1;
    };
    try {
      work(started);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer died before starting";
  ::close(ready[0]);
  if (trigger) trigger();
  std::uniform_int_distribution<std::int64_t> delay(0, maxDelay.count());
  std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Anything but death by our signal means the writer failed on its own.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer status " << status;
}

TEST(CrashSafetyTest, KilledStateSavesLeaveAWholeVersionAndNoPileOfTemporaries) {
  const TemporaryDirectory directory;
  const StateRepository repository(directory / "state" / "learner.json");
  repository.save(stateVersion(0), repository.lock());
  const std::string initial = readFile(repository.url());
  ASSERT_GT(initial.size(), 200'000u);

  const int iterations = testing::scaled(120, 500);
  std::mt19937 random(20261215);
  std::int64_t nextVersion = 1;
  std::int64_t lastSeen = 0;
  int killedMidWrite = 0;
  std::size_t mayBeLeft = 0;  // temporaries that may be left by now
  std::size_t mostLeft = 0;
  for (int iteration = 0; iteration < iterations; ++iteration) {
    const std::int64_t first = nextVersion;
    nextVersion += 1000;  // each child writes its own range of versions
    killMidway(random, std::chrono::milliseconds(40), [&](auto started) {
      AppState next = stateVersion(first);
      const StateLock lock = repository.lock();
      started();
      for (std::int64_t k = first;; ++k) {
        repository.save(next, lock);
        next = stateVersion(k + 1);
      }
    });
    if (temporaryCount(repository.url()) > 0) ++killedMidWrite;

    AppState loaded;
    ASSERT_NO_THROW(loaded = repository.load()) << "iteration " << iteration;
    ASSERT_EQ(loaded.bookmarks.size(), 1u);
    const std::int64_t version = std::stoll(loaded.bookmarks.begin()->substr(8));
    ASSERT_TRUE(json::encode(loaded) == json::encode(stateVersion(version)))
        << "torn state at iteration " << iteration;
    // Never older than what an earlier iteration already found on disk.
    ASSERT_GE(version, lastSeen);
    // A killed writer leaves at most its one temporary, and a save removes
    // the temporaries of writers killed before it once its rename is done.
    // A child that completed two saves (version past its first) had its
    // first save's clean-up run, so at most the temporary of the save it was
    // killed in is left. Otherwise its one save may have been killed between
    // rename and clean-up, or none completed: the earlier ones stay and its
    // own may add one.
    mayBeLeft = version > first ? 1 : mayBeLeft + 1;
    lastSeen = version;
    const std::size_t left = temporaryCount(repository.url());
    ASSERT_LE(left, mayBeLeft) << "iteration " << iteration;
    mostLeft = std::max(mostLeft, left);
  }
  std::printf(
      "[ reliability ] %d kills of state writers, %d mid-write, last version %lld, "
      "at most %zu temporaries at once\n",
      iterations, killedMidWrite, static_cast<long long>(lastSeen), mostLeft);
  // How many kills landed inside a write depends on the machine's speed; it
  // is reported rather than required.

  repository.save(stateVersion(nextVersion), repository.lock());
  EXPECT_EQ(temporaryCount(repository.url()), 0u);
  EXPECT_EQ(json::encode(repository.load()), json::encode(stateVersion(nextVersion)));
}

QuickPracticeSnapshot snapshotOf(int cards) {
  QuickPracticeSnapshot snapshot{.schemaVersion = 1, .revision = "REV-CRASH"};
  for (int i = 0; i < cards; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "%03d", i);
    snapshot.cards.push_back(WidgetStudyCard{.id = std::string("word:") + id,
                                             .wordID = std::string(id),
                                             .term = std::string("term ") + id,
                                             .meaningVi = std::string("nghĩa ") + id,
                                             .subtitle = "",
                                             .dueAt = Instant{static_cast<double>(i)}});
    snapshot.dueDates.push_back(Instant{static_cast<double>(i)});
  }
  snapshot.dailyGoal = 10;
  return snapshot;
}

// One tap as the widget makes it, alternating between moving on and
// revealing; whether it changed the interaction.
bool applyTap(QuickPracticeInteraction& interaction, int tap, const QuickPracticeSnapshot& snapshot,
              Instant at, const Calendar& calendar) {
  const auto shown = interaction.card(snapshot, at, calendar);
  const CardAction action = tap % 2 == 0 ? CardAction::next : CardAction::reveal;
  return interaction.apply(
      snapshot, {.revision = snapshot.revision, .cardID = shown->id, .action = action, .at = at},
      calendar);
}

// Waits until the `count`th temporary is created in the directory `watch`
// observes, so that a kill right after lands inside a write.
void awaitTemporaries(int watch, const std::string& prefix, int count) {
  alignas(inotify_event) char buffer[1 << 14];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (count > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tapping process wrote nothing";
    pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && std::string_view(event->name).starts_with(prefix)) --count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(CrashSafetyTest, KilledTapsLeaveAWrittenInteractionAndAFreeLock) {
  const TemporaryDirectory directory;
  const lumora::QuickPracticeSharedStore store(directory / "container");
  const QuickPracticeSnapshot snapshot = snapshotOf(50);
  writeFileAtomically(store.directory() / lumora::QuickPracticeSharedStore::snapshotFileName,
                      json::encode(snapshot));
  const Calendar calendar = Calendar::utc();
  const Instant at{1000};
  const fs::path interactionFile =
      store.directory() / lumora::QuickPracticeSharedStore::interactionFileName;
  const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.valid());
  ASSERT_GE(::inotify_add_watch(watch.get(), store.directory().c_str(), IN_CREATE), 0);

  const int iterations = testing::scaled(150, 500);
  std::mt19937 random(7);
  int killedMidWrite = 0;
  std::size_t mayBeLeft = 0;  // temporaries that may be left by now
  for (int iteration = 0; iteration < iterations; ++iteration) {
    const std::optional<std::string> before = readFileIfPresent(interactionFile);
    const QuickPracticeInteraction first = store.readInteraction();

    // Half the kills come at a random moment, half right after the child
    // created its second, third or fourth temporary: inside a write.
    std::function<void()> trigger;
    if (iteration % 2 == 1) {
      const int count = std::uniform_int_distribution<int>(2, 4)(random);
      trigger = [&, count] {
        awaitTemporaries(watch.get(), temporaryPrefix(interactionFile), count);
      };
    }
    char drain[4096];
    while (::read(watch.get(), drain, sizeof drain) > 0) {
    }
    killMidway(
        random, std::chrono::milliseconds(iteration % 2 == 1 ? 0 : 8),
        [&](auto started) {
          started();
          for (int tap = 0;; ++tap) {
            store.withInteractionLock([&] {
              QuickPracticeInteraction interaction = store.readInteraction();
              if (applyTap(interaction, tap, snapshot, at, calendar)) {
                store.writeInteraction(interaction);
              }
            });
          }
        },
        trigger);
    const std::size_t left = temporaryCount(interactionFile);
    if (left > 0) ++killedMidWrite;

    // The file is one of the versions written, byte for byte.
    const std::optional<std::string> after = readFileIfPresent(interactionFile);
    // Each tap reads the file, so the versions a tapping process writes
    // follow from the file as it was: the file must be one of them.
    int writes = 0;  // at least how many writes it took to reach the file
    if (after) {
      bool written = after == before;
      QuickPracticeInteraction next = first;
      for (int tap = 0; tap < 5000 && !written; ++tap) {
        if (applyTap(next, tap, snapshot, at, calendar)) {
          ++writes;
          written = json::encode(next) == *after;
        }
      }
      ASSERT_TRUE(written) << "iteration " << iteration << ": " << *after;
    } else {
      ASSERT_FALSE(before.has_value()) << "iteration " << iteration << ": the file went away";
    }
    // Temporaries: as for the learner state above; two writes mean the
    // first one's clean-up ran.
    mayBeLeft = writes >= 2 ? 1 : mayBeLeft + 1;
    ASSERT_LE(left, mayBeLeft) << "iteration " << iteration;

    // The dead tapper's lock went with it.
    const UniqueFd lock(
        ::open((store.directory() / lumora::QuickPracticeSharedStore::lockFileName).c_str(),
               O_RDWR | O_CLOEXEC));
    if (lock.valid()) {
      ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0) << "lock still held after the kill";
    }
  }
  std::printf("[ reliability ] %d kills of tapping processes, %d mid-write\n", iterations,
              killedMidWrite);
  // The kills that follow a temporary's creation land inside a write most
  // of the time; a run where none did tested nothing.
  EXPECT_GE(killedMidWrite, iterations / 8);
}

}  // namespace
}  // namespace lc
