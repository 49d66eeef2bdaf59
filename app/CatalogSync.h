// The app's phrase and song catalogs from the learner's backend: a catalog
// loader per kind (snapshot files in the app's data folder), the catalog
// caches beside them, and the sample catalogs for a first run. What the app
// shows comes at once from what is on disk (snapshot, else cache, else
// sample); refreshes run on a thread of their own, one at a time, and their
// outcome is handed to the app's thread through `post`, so no request ever
// waits for the network. A failed refresh keeps what was shown.
//
// Threads: open() before start(); everything else from the app's thread,
// except the worker's own. Outcomes reach the app only through `post`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/catalog/CatalogTransport.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"

namespace quivo::app {

// Seconds a synced catalog is served without asking the server, and after a
// failed refresh, during which unforced refreshes fail at once.
inline constexpr double catalogFreshFor = 600;
inline constexpr double catalogRetryAfter = 60;

// Where the app keeps its catalogs, beside the learner state.
struct CatalogFiles {
  std::filesystem::path phraseSnapshot;
  std::filesystem::path songSnapshot;
  std::filesystem::path phraseCache;
  std::filesystem::path songCache;

  [[nodiscard]] static CatalogFiles in(const std::filesystem::path& dataDirectory);
};

// The address of a catalog of `endpoint`: "E/phrases.json", "E/songs.json".
[[nodiscard]] std::string catalogAddress(const std::string& endpoint, const char* fileName);

// One kind's catalog as shown, and where it came from.
template <class Document>
struct ShownCatalog {
  std::shared_ptr<const Document> catalog;
  std::string source;  // "server" (the loader's snapshot), "cache" or "sample"
  std::optional<lc::Instant> syncedAt;
  std::string fingerprint;
  bool failed = false;  // the last refresh of this endpoint failed
};

// What a step of the worker hands to the app.
struct SyncOutcome {
  std::string endpoint;
  ShownCatalog<lc::PhraseCatalog> phrases;
  ShownCatalog<lc::SongCatalog> songs;
  // Built beside the catalog when the phrases changed; null otherwise.
  std::shared_ptr<const lc::PhraseSearchIndex> phraseIndex;
  bool phrasesChanged = false;  // another catalog than before
  bool songsChanged = false;
  bool statusChanged = false;  // where it came from, when it was synced, a failure
};

class CatalogSync {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Applied = std::function<void(const SyncOutcome&)>;

  // Refreshes are timed by `clock` (the loaders' windows count from it).
  CatalogSync(CatalogFiles files, lc::PhraseCatalog samplePhrases, lc::SongCatalog sampleSongs,
              bool offline, lc::CatalogTransport transport,
              const lc::Clock& clock = lc::SystemClock::shared());
  ~CatalogSync();
  CatalogSync(const CatalogSync&) = delete;
  CatalogSync& operator=(const CatalogSync&) = delete;

  [[nodiscard]] bool offline() const { return offline_; }

  // What is on disk for `endpoint`, read on the caller's thread: the
  // snapshot, else the cache, else the sample. Before start() only.
  [[nodiscard]] SyncOutcome open(const std::string& endpoint);

  // Starts the worker; every outcome goes to `applied` through `post`.
  void start(Post post, Applied applied);

  // Shows `endpoint`'s catalogs (switching the loaders when it is another
  // endpoint's turn) and, unless offline or `refresh` is false, refreshes
  // them; `force` as the learner's "Cập nhật". `done` runs through `post`
  // after the outcome was applied. Requests for one endpoint that wait
  // together run as one. A `quiet` request (the periodic check) does not
  // count as busy.
  void request(const std::string& endpoint, bool refresh, bool force,
               std::function<void()> done = {}, bool quiet = false);

  // Whether a request that is not quiet waits or runs.
  [[nodiscard]] bool busy() const { return busy_.load() > 0; }

  // Ends the worker: a refresh in progress is abandoned (its fetch may
  // finish on its own), waiting requests are dropped with their `done`.
  void stop();

 private:
  struct Job {
    std::string endpoint;
    bool refresh = false;
    bool force = false;
    std::vector<std::function<void()>> done;
    int counted = 0;  // requests that are not quiet
  };

  void work(std::stop_token stop);
  void switchTo(const std::string& endpoint, SyncOutcome& outcome);
  void refresh(const Job& job, SyncOutcome& outcome, std::stop_token stop);
  void finishPhrases(SyncOutcome& outcome);

  CatalogFiles files_;
  std::shared_ptr<const lc::PhraseCatalog> samplePhrases_;
  std::shared_ptr<const lc::SongCatalog> sampleSongs_;
  bool offline_;
  lc::CatalogTransport transport_;
  const lc::Clock& clock_;
  std::shared_ptr<lc::CatalogLoader<lc::PhraseCatalog>> phraseLoader_;
  std::shared_ptr<lc::CatalogLoader<lc::SongCatalog>> songLoader_;

  // The worker's own.
  std::optional<std::string> endpoint_;
  ShownCatalog<lc::PhraseCatalog> phrases_;
  ShownCatalog<lc::SongCatalog> songs_;
  std::string savedPhraseFingerprint_;
  std::string savedSongFingerprint_;

  Post post_;
  Applied applied_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;  // guarded by mutex_
  std::atomic<int> busy_ = 0;
  std::jthread worker_;
};

}  // namespace quivo::app
