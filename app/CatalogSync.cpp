/*
 * Keeps the phrase and song catalogs of one endpoint at a time, first from disk and then refreshed
 * by a worker thread. request queues a job or merges it into the last one; work takes jobs in
 * order, calls switchTo when the endpoint differs, then refresh, and posts a SyncOutcome to the
 * app. mutex_ guards the queue, while the shown catalogs, the endpoint and the saved fingerprints
 * have no lock: open may touch them only before start, and the worker alone afterwards. stop joins
 * the worker before it clears what is left.
 */
#include "app/CatalogSync.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "LearningCore/catalog/CatalogSnapshot.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "app/RequestRules.h"

namespace quivo::app {
namespace {

namespace fs = std::filesystem;

// One line on standard error; request text in it is escaped.
void logDetail(const std::string& detail) {
  std::fprintf(stderr, "quivo serve: %s\n", escapedForLog(detail).c_str());
}

// Rethrowing is the way to get at the type inside an exception_ptr. A LearningError is described
// by its name, other standard exceptions by what().
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const lc::LearningError& caught) {
    return std::string(caught.name()) + " (the document fails the catalog's checks)";
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "unknown failure";
  }
}

template <class Document>
std::string fingerprintOf(const Document& catalog) {
  return lc::catalogFingerprint(catalog.encode());
}

// The loader's snapshot for `endpoint`, else the cache's copy, else nothing.
template <class Document, class Loader, class LoadCache>
std::optional<ShownCatalog<Document>> stored(Loader& loader, const std::string& endpoint,
                                             LoadCache loadCache) {
  if (const auto snapshot = loader.local(endpoint)) {
    // The aliasing constructor makes a pointer to the catalog that shares ownership of the whole
    // snapshot, so nothing is copied and the snapshot lives as long as its catalog is shown.
    return ShownCatalog<Document>{
        .catalog = std::shared_ptr<const Document>(snapshot, &snapshot->catalog),
        .source = "server",
        .syncedAt = snapshot->syncedAt,
        .fingerprint = snapshot->fingerprint.value_or(""),
        .failed = false};
  }
  try {
    return loadCache();
  } catch (const std::exception& error) {
    // A damaged cache is passed over (and left for the next save to replace).
    logDetail(std::string("catalog cache unreadable: ") + error.what());
    return std::nullopt;
  }
}

}  // namespace

CatalogFiles CatalogFiles::in(const fs::path& dataDirectory) {
  return {.phraseSnapshot = dataDirectory / "catalog-phrases.snapshot.json",
          .songSnapshot = dataDirectory / "catalog-songs.snapshot.json",
          .phraseCache = dataDirectory / "catalog-phrases.cache.json",
          .songCache = dataDirectory / "catalog-songs.cache.json"};
}

// Trailing slashes are all removed first: "E//" and "phrases.json" give "E/phrases.json".
std::string catalogAddress(const std::string& endpoint, const char* fileName) {
  std::string base = endpoint;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + fileName;
}

// The loaders take their paths from files_, not from the moved-from parameter, so files_ must stay
// declared before them. clock_ is a reference, so the clock has to outlive this object.
CatalogSync::CatalogSync(CatalogFiles files, lc::PhraseCatalog samplePhrases,
                         lc::SongCatalog sampleSongs, bool offline, lc::CatalogTransport transport,
                         const lc::Clock& clock)
    : files_(std::move(files)),
      samplePhrases_(std::make_shared<const lc::PhraseCatalog>(std::move(samplePhrases))),
      sampleSongs_(std::make_shared<const lc::SongCatalog>(std::move(sampleSongs))),
      offline_(offline),
      transport_(std::move(transport)),
      clock_(clock),
      phraseLoader_(lc::CatalogLoader<lc::PhraseCatalog>::make(files_.phraseSnapshot,
                                                               catalogFreshFor, catalogRetryAfter)),
      songLoader_(lc::CatalogLoader<lc::SongCatalog>::make(files_.songSnapshot, catalogFreshFor,
                                                           catalogRetryAfter)) {}

CatalogSync::~CatalogSync() { stop(); }

SyncOutcome CatalogSync::open(const std::string& endpoint) {
  SyncOutcome outcome;
  switchTo(endpoint, outcome);
  return outcome;
}

// Both functions are stored before the thread exists, so the worker reads them without the lock.
void CatalogSync::start(Post post, Applied applied) {
  post_ = std::move(post);
  applied_ = std::move(applied);
  worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

void CatalogSync::request(const std::string& endpoint, bool refresh, bool force,
                          std::function<void()> done, bool quiet) {
  {
    std::scoped_lock lock(mutex_);
    // Ends up at the last waiting job for this endpoint. With A, B waiting, a request for A is
    // appended, giving A, B, A, so that A is shown in the end; with B, A waiting it joins the A. A
    // job already running has left the queue and cannot be joined.
    Job* joined = nullptr;
    for (Job& job : jobs_) {
      if (job.endpoint == endpoint) joined = &job;
    }
    // Only the last waiting request may take this one in: an earlier one
    // would run before a switch that comes after it.
    if (joined != nullptr && joined != &jobs_.back()) joined = nullptr;
    if (joined == nullptr) {
      jobs_.push_back(Job{.endpoint = endpoint, .refresh = false, .force = false, .done = {}});
      joined = &jobs_.back();
    }
    // The flags only ever gain strength: one forced request among several makes the merged job
    // forced.
    joined->refresh = joined->refresh || refresh;
    joined->force = joined->force || force;
    if (done) joined->done.push_back(std::move(done));
    if (!quiet) {
      // The job and the total rise together under the lock. Two normal requests and a quiet one
      // merged leave counted at 2, which the worker later takes off busy_ in one step.
      ++joined->counted;
      ++busy_;
    }
  }
  wake_.notify_one();
}

void CatalogSync::stop() {
  // Not joinable when start never ran or stop already did, so the destructor may call this again.
  if (worker_.joinable()) {
    worker_.request_stop();
    wake_.notify_one();
    // Joined before the lock is taken, since the worker needs mutex_ itself to get out of its
    // wait.
    worker_.join();
  }
  std::scoped_lock lock(mutex_);
  jobs_.clear();
  busy_ = 0;
}

void CatalogSync::work(std::stop_token stop) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // False only when a stop is requested and no job waits. With a job waiting it is still
      // taken, and the stop is noticed after the refresh step.
      if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    SyncOutcome outcome;
    // Starts from what is shown now, so a job that neither switches nor refreshes still hands over
    // complete catalogs with no change flags set.
    outcome.endpoint = job.endpoint;
    outcome.phrases = phrases_;
    outcome.songs = songs_;
    // After open the endpoint is already set, so a first request for the same one does not read
    // the disk again.
    if (!endpoint_ || *endpoint_ != job.endpoint) switchTo(job.endpoint, outcome);
    if (job.refresh && !offline_) refresh(job, outcome, stop);
    // Nothing is posted once a stop is requested, so the outcome of an abandoned step never
    // reaches the app.
    if (stop.stop_requested()) return;
    finishPhrases(outcome);
    // Busy until applied, so that a view that says otherwise shows the outcome.
    post_([this, applied = applied_, outcome = std::move(outcome), done = std::move(job.done),
           counted = job.counted] {
      // Runs wherever post_ sends it and uses `this`, so the object must still exist then. The
      // callbacks come after applied and so find the new catalogs in place.
      busy_ -= counted;
      applied(outcome);
      for (const auto& callback : done) callback();
    });
  }
}

// Replaces both shown catalogs with what is on disk for the endpoint, whatever was shown before.
// The samples are the last resort, so neither catalog pointer is ever left null by a lack of
// files.
void CatalogSync::switchTo(const std::string& endpoint, SyncOutcome& outcome) {
  endpoint_ = endpoint;
  // The caches hold the last endpoint's catalogs: the next refresh saves
  // them for this one, even when the bytes are the same.
  savedPhraseFingerprint_.clear();
  savedSongFingerprint_.clear();
  outcome.endpoint = endpoint;
  const auto phrases = stored<lc::PhraseCatalog>(
      *phraseLoader_, endpoint, [&]() -> std::optional<ShownCatalog<lc::PhraseCatalog>> {
        auto cached = lc::PhraseCatalogRepository(files_.phraseCache).load(endpoint);
        // No cached copy for this endpoint leads to the sample below.
        if (!cached) return std::nullopt;
        auto catalog = std::make_shared<const lc::PhraseCatalog>(std::move(cached->catalog));
        return ShownCatalog<lc::PhraseCatalog>{.catalog = catalog,
                                               .source = "cache",
                                               .syncedAt = cached->syncedAt,
                                               .fingerprint = fingerprintOf(*catalog),
                                               .failed = false};
      });
  phrases_ = phrases.value_or(ShownCatalog<lc::PhraseCatalog>{.catalog = samplePhrases_,
                                                              .source = "sample",
                                                              .syncedAt = std::nullopt,
                                                              .fingerprint = "sample",
                                                              .failed = false});
  const auto songs = stored<lc::SongCatalog>(
      *songLoader_, endpoint, [&]() -> std::optional<ShownCatalog<lc::SongCatalog>> {
        auto cached = lc::SongCatalogRepository(files_.songCache).load(endpoint);
        if (!cached) return std::nullopt;
        // The song cache hands back the bare catalog without a time, so syncedAt stays empty here,
        // unlike for phrases.
        auto catalog = std::make_shared<const lc::SongCatalog>(std::move(*cached));
        return ShownCatalog<lc::SongCatalog>{.catalog = catalog,
                                             .source = "cache",
                                             .syncedAt = std::nullopt,
                                             .fingerprint = fingerprintOf(*catalog),
                                             .failed = false};
      });
  songs_ = songs.value_or(ShownCatalog<lc::SongCatalog>{.catalog = sampleSongs_,
                                                        .source = "sample",
                                                        .syncedAt = std::nullopt,
                                                        .fingerprint = "sample",
                                                        .failed = false});
  outcome.phrases = phrases_;
  outcome.songs = songs_;
  // Set without comparing: after a switch the app has to take over everything, even if the two
  // endpoints' catalogs are alike.
  outcome.phrasesChanged = true;
  outcome.songsChanged = true;
  outcome.statusChanged = true;
}

void CatalogSync::refresh(const Job& job, SyncOutcome& outcome, std::stop_token stop) {
  // One instant serves both catalogs, for the loaders' time windows and for the time saved with
  // the phrase cache.
  const lc::Instant at = clock_.now();
  // Refreshes one kind. Each call catches its own failures, so a failed phrase refresh does not
  // keep the songs from being tried.
  const auto run = [&](auto& loader, const char* fileName, auto& shown, bool& changed,
                       std::string& savedFingerprint, auto save) {
    lc::HTTPRequest request{.url = catalogAddress(job.endpoint, fileName),
                            .headers = {{"Accept", "application/json"}},
                            .timeoutInterval = 20};
    try {
      const auto snapshot = loader.refresh({.endpoint = job.endpoint,
                                            .request = std::move(request),
                                            .force = job.force,
                                            .at = at,
                                            .transport = transport_,
                                            .cancellation = stop});
      const std::string fingerprint = snapshot->fingerprint.value_or("");
      // The source is compared as well, so that a cached copy with the same fingerprint still
      // becomes the server's.
      if (fingerprint != shown.fingerprint || shown.source != "server") {
        shown.catalog = std::shared_ptr<const std::decay_t<decltype(snapshot->catalog)>>(
            snapshot, &snapshot->catalog);
        shown.fingerprint = fingerprint;
        shown.source = "server";
        changed = true;
      }
      // Must compare before the next two lines overwrite the old values. A newer sync time alone
      // changes the status but not the catalog.
      if (shown.syncedAt != snapshot->syncedAt || shown.failed) outcome.statusChanged = true;
      shown.syncedAt = snapshot->syncedAt;
      shown.failed = false;
      // Tracked apart from the shown fingerprint: after a switch it is empty, so an unchanged
      // catalog is still cached for the new endpoint.
      if (fingerprint != savedFingerprint) {
        try {
          save(snapshot->catalog, at);
          // Set only after save succeeded, so a failed save is tried again at the next refresh. It
          // is logged but does not mark the refresh as failed.
          savedFingerprint = fingerprint;
        } catch (const std::exception& error) {
          logDetail(std::string("cannot save the catalog cache: ") + error.what());
        }
      }
    } catch (...) {
      // A failure during a stop is taken as the cancellation itself: neither logged nor shown.
      if (stop.stop_requested()) return;
      logDetail("catalog refresh of " + catalogAddress(job.endpoint, fileName) +
                " failed: " + describe(std::current_exception()));
      // Only the first of several failures in a row changes the status; the catalog, its source
      // and its sync time stay as they were.
      if (!shown.failed) outcome.statusChanged = true;
      shown.failed = true;
    }
  };
  run(*phraseLoader_, "phrases.json", phrases_, outcome.phrasesChanged, savedPhraseFingerprint_,
      [&](const lc::PhraseCatalog& catalog, lc::Instant when) {
        (void)lc::PhraseCatalogRepository(files_.phraseCache).save(catalog, job.endpoint, when);
      });
  run(*songLoader_, "songs.json", songs_, outcome.songsChanged, savedSongFingerprint_,
      [&](const lc::SongCatalog& catalog, lc::Instant) {
        lc::SongCatalogRepository(files_.songCache).save(catalog, job.endpoint);
      });
  outcome.phrases = phrases_;
  outcome.songs = songs_;
}

// Called once per job, after any switch and refresh, so the index is built for the catalog finally
// handed over and not for one that the refresh replaced.
void CatalogSync::finishPhrases(SyncOutcome& outcome) {
  // The index is built here rather than on the app's thread.
  if (outcome.phrasesChanged) {
    outcome.phraseIndex = std::make_shared<const lc::PhraseSearchIndex>(*outcome.phrases.catalog);
  }
}

}  // namespace quivo::app
