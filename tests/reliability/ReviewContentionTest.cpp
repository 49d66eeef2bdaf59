// Several quivo processes and the learner's app review words in one learner
// state at the same moment while a reader looks on: the state's lock lets
// one writer at a time load, change and save, so every review is kept, and
// the reader, which takes no lock, always sees a whole state that only grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/study/StateRepository.h"
#include "Scale.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

namespace fs = std::filesystem;
using testing::runQuivo;

std::string wordID(const std::string& writer, int i) { return writer + "-w" + std::to_string(i); }

TEST(ReviewContentionTest, ReviewsFromManyProcessesAndTheAppAtOnceAreAllKept) {
  const testing::TemporaryDirectory directory;
  const fs::path stateFile = directory / "learner-state.json";
  const StateRepository repository(stateFile);

  const int processes = testing::scaled(6, 16);
  const int reviewsEach = testing::scaled(10, 40);
  // Every writer, the app and the reader set off together.
  std::latch start(processes + 2);
  std::atomic<bool> writing = true;

  std::atomic<int> failedReviews = 0;
  std::vector<std::thread> writers;
  for (int p = 0; p < processes; ++p) {
    writers.emplace_back([&, p] {
      start.arrive_and_wait();
      for (int i = 0; i < reviewsEach; ++i) {
        const auto result = runQuivo({"study", "review", "--state", stateFile.string(), "--word",
                                      wordID("p" + std::to_string(p), i), "--rating", "hard",
                                      "--session", "S", "--at", "1000", "--time-zone", "UTC"});
        if (result.exitCode != 0 || !result.out.starts_with(R"({"recorded":true,)")) {
          ++failedReviews;
        }
      }
    });
  }
  // The learner's app, rating in this process through the same lock.
  std::atomic<int> failedAppReviews = 0;
  writers.emplace_back([&] {
    start.arrive_and_wait();
    for (int i = 0; i < reviewsEach; ++i) {
      const std::string word = wordID("app", i);
      const StateUpdate update = repository.update([&](AppState& state) {
        return state.review(word, Rating::remembered, "S", Instant{1000}, Calendar::utc());
      });
      if (!update.saved) ++failedAppReviews;
    }
  });

  std::atomic<int> reads = 0;
  std::atomic<int> failedReads = 0;
  std::atomic<int> shrank = 0;
  std::thread reader([&] {
    start.arrive_and_wait();
    std::size_t seen = 0;
    while (writing) {
      try {
        const std::size_t now = repository.load().reviews.size();
        if (now < seen) ++shrank;
        seen = std::max(seen, now);
        ++reads;
      } catch (const std::exception&) {
        ++failedReads;
      }
    }
  });

  for (std::thread& writer : writers) writer.join();
  writing = false;
  reader.join();

  const AppState stored = repository.load();
  std::printf("[ reliability ] %d processes + the app x %d reviews: %zu kept, %d reads\n",
              processes, reviewsEach, stored.reviews.size(), reads.load());
  EXPECT_EQ(failedReviews, 0);
  EXPECT_EQ(failedAppReviews, 0);
  EXPECT_EQ(failedReads, 0) << "of " << reads << " reads";
  EXPECT_EQ(shrank, 0) << "a save dropped reviews another writer had saved";

  std::set<std::string> expected;
  for (int p = 0; p < processes; ++p) {
    for (int i = 0; i < reviewsEach; ++i) expected.insert(wordID("p" + std::to_string(p), i));
  }
  for (int i = 0; i < reviewsEach; ++i) expected.insert(wordID("app", i));
  std::set<std::string> reviewed;
  for (const ReviewEvent& event : stored.reviews) reviewed.insert(event.wordID);
  EXPECT_EQ(stored.reviews.size(), expected.size()) << "each review once";
  EXPECT_EQ(reviewed, expected);
  std::set<std::string> withProgress;
  for (const auto& [id, progress] : stored.progress) withProgress.insert(id);
  EXPECT_EQ(withProgress, expected);
  for (const auto& entry : fs::directory_iterator(directory.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "learner-state.json" || name == "learner-state.json.lock") << name;
  }
}

}  // namespace
}  // namespace lc
