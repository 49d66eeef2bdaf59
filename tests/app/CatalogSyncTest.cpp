// The app's catalog windows, on a clock the test sets and a server that
// counts what it is asked: a synced catalog is not asked for again for 10
// minutes unless the learner asks; after a failure, unforced refreshes fail
// at once for a minute; a failed refresh keeps the catalog and the sync time
// shown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"
#include "app/CatalogSync.h"
#include "support/TemporaryDirectory.h"

namespace quivo::app {
namespace {

const std::string phrasesFile = std::string(QUIVO_SOURCE_DIR) + "/data/phrases.json";
const std::string songsFile = std::string(QUIVO_SOURCE_DIR) + "/data/songs.json";
const std::string endpoint = "https://catalogs.example";

class SetClock final : public lc::Clock {
 public:
  [[nodiscard]] lc::Instant now() const override { return lc::Instant{seconds.load()}; }
  std::atomic<double> seconds{1e8};
};

// A backend with both catalogs under one ETag each; down, it fails every
// request as a transport does.
class Backend {
 public:
  lc::CatalogTransport transport() {
    return [this](const lc::HTTPRequest& request, std::stop_token) {
      const std::lock_guard lock(mutex_);
      ++asked_;
      if (down_) throw std::runtime_error("connection refused");
      const bool phrases = request.url.ends_with("/phrases.json");
      const std::string etag = phrases ? "\"phrases-1\"" : "\"songs-1\"";
      if (request.value("If-None-Match") == etag) {
        return lc::CatalogHTTPReply{.data = "", .status = 304, .etag = etag};
      }
      return lc::CatalogHTTPReply{
          .data = lc::readFile(phrases ? phrasesFile : songsFile), .status = 200, .etag = etag};
    };
  }
  void setDown(bool down) {
    const std::lock_guard lock(mutex_);
    down_ = down;
  }
  int asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  bool down_ = false;
  int asked_ = 0;
};

TEST(CatalogSyncTest, TheWindowsDecideWhenTheBackendIsAsked) {
  const lc::testing::TemporaryDirectory directory;
  SetClock clock;
  Backend backend;
  CatalogSync sync(CatalogFiles::in(directory.path()),
                   lc::PhraseCatalog::load(lc::readFile(phrasesFile)),
                   lc::SongCatalog::decode(lc::readFile(songsFile)).validated(), false,
                   backend.transport(), clock);
  ASSERT_EQ(sync.open(endpoint).phrases.source, "sample");

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SyncOutcome> applied;
  int finished = 0;
  // The app's thread is the worker's own here: outcomes are applied at once.
  sync.start([](std::function<void()> step) { step(); },
             [&](const SyncOutcome& outcome) {
               const std::lock_guard lock(mutex);
               applied.push_back(outcome);
             });
  // One request, as the periodic check (unforced) or "Cập nhật" (forced)
  // makes it; answers what was shown after it.
  const auto refresh = [&](bool force) {
    const int before = [&] {
      const std::lock_guard lock(mutex);
      return finished;
    }();
    sync.request(
        endpoint, true, force,
        [&] {
          const std::lock_guard lock(mutex);
          ++finished;
          changed.notify_all();
        },
        !force);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished > before; }));
    return applied.back();
  };

  const double start = clock.seconds;
  struct Step {
    const char* what;
    double at;  // seconds after the first sync
    bool force;
    bool down;
    bool asked;
    bool failed;         // the status shows the failure
    double syncedAfter;  // the sync time shown, after the first sync
  };
  const Step steps[] = {
      {"the first sync", 0, false, false, true, false, 0},
      {"fresh: 9 minutes 59 later", 599, false, false, false, false, 0},
      {"forced while fresh", 599.5, true, false, true, false, 599.5},
      {"fresh again from the forced sync", 1199, false, false, false, false, 599.5},
      {"10 minutes after it: asked", 1199.5, false, false, true, false, 1199.5},
      {"a failure keeps what was shown", 1800, false, true, true, true, 1199.5},
      {"59 s after the failure: not asked", 1859, false, false, false, true, 1199.5},
      {"a minute after it: asked, fails again", 1860, false, true, true, true, 1199.5},
      {"forced inside the retry window: asked", 1861, true, false, true, false, 1861},
      {"fresh after the forced sync", 1862, false, false, false, false, 1861},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    clock.seconds = start + step.at;
    backend.setDown(step.down);
    const int asked = backend.asked();
    const SyncOutcome shown = refresh(step.force);
    // Both catalogs, or neither.
    EXPECT_EQ(backend.asked() - asked, step.asked ? 2 : 0);
    for (const bool failed : {shown.phrases.failed, shown.songs.failed}) {
      EXPECT_EQ(failed, step.failed);
    }
    EXPECT_EQ(shown.phrases.source, "server");
    ASSERT_TRUE(shown.phrases.syncedAt.has_value());
    EXPECT_DOUBLE_EQ(shown.phrases.syncedAt->seconds, start + step.syncedAfter);
  }
}

}  // namespace
}  // namespace quivo::app
