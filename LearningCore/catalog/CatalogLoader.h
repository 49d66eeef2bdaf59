// Keeps one remote catalog document available: the last good snapshot in
// memory and in a snapshot file, refreshed over HTTP with conditional
// requests, while keeping the network quiet (a freshness window after a sync,
// a retry window after a failure, one shared fetch in flight).
//
// The loader builds no URLs and performs no HTTP itself: the caller hands
// over a ready request and a transport (CatalogTransport.h), and always the
// current instant. Documents are any CatalogDocument.
//
// Threads: a loader is a serial object that any thread may call. Its state
// sits behind one mutex, which is never held while the transport runs or
// while a caller waits for a fetch. A fetch runs on a thread of its own and
// holds on to the loader until it ends, so loaders are created through
// make() and may be released while a fetch is in flight.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "LearningCore/catalog/CatalogDocument.h"
#include "LearningCore/catalog/CatalogETag.h"
#include "LearningCore/catalog/CatalogSnapshot.h"
#include "LearningCore/catalog/CatalogSnapshotFile.h"
#include "LearningCore/catalog/CatalogTransport.h"
#include "LearningCore/catalog/SharedOutcome.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Sha256.h"
#include "LearningCore/foundation/Uuid.h"

namespace lc {

// The arguments of one refresh.
struct CatalogRefresh {
  std::string endpoint;  // the backend base URL the request belongs to
  HTTPRequest request;   // built by the caller for that endpoint
  bool force = false;    // the learner asked for a reload
  Instant at;            // now
  CatalogTransport transport;
  // Stops this caller's wait (CancellationError); the fetch itself goes on
  // for whoever else waits for it.
  std::stop_token cancellation = {};
};

template <CatalogDocument Document>
class CatalogLoader : public std::enable_shared_from_this<CatalogLoader<Document>> {
  struct PrivateTag {};

 public:
  using Snapshot = CatalogSnapshot<Document>;
  using SnapshotPtr = std::shared_ptr<const Snapshot>;

  // A loader for the snapshot file at `url`. `freshFor`: age in seconds
  // below which a synced snapshot is served without asking the network.
  // `retryAfter`: seconds after a failed fetch during which unforced
  // refreshes fail at once.
  [[nodiscard]] static std::shared_ptr<CatalogLoader> make(std::filesystem::path url,
                                                           double freshFor, double retryAfter) {
    return std::make_shared<CatalogLoader>(PrivateTag{}, std::move(url), freshFor, retryAfter);
  }

  CatalogLoader(PrivateTag, std::filesystem::path url, double freshFor, double retryAfter)
      : url_(std::move(url)), freshFor_(freshFor), retryAfter_(retryAfter) {}

  CatalogLoader(const CatalogLoader&) = delete;
  CatalogLoader& operator=(const CatalogLoader&) = delete;

  [[nodiscard]] const std::filesystem::path& url() const { return url_; }
  [[nodiscard]] double freshFor() const { return freshFor_; }
  [[nodiscard]] double retryAfter() const { return retryAfter_; }

  // The snapshot for `endpoint` from memory or the snapshot file, without
  // network access; null when there is none. Never throws: a missing,
  // unreadable, undecodable, invalid or foreign-endpoint file reads as none
  // and is left as it is. Switching to another endpoint forgets the memory
  // and the last failure and abandons a fetch in flight.
  [[nodiscard]] SnapshotPtr local(const std::string& endpoint) {
    std::scoped_lock lock(mutex_);
    return localLocked(endpoint);
  }

  // The snapshot for `refresh.endpoint`, from memory while it is fresh, else
  // from the server (joining a fetch already in flight). Never null.
  // Throws: URLError cannotConnectToHost inside the retry window (unforced,
  // nothing sent); URLError badServerResponse for a status other than 200 or
  // 304, or a 304 without a snapshot; the transport's, decoder's, validator's
  // or file system's error unchanged; CancellationError when the fetch was
  // abandoned by an endpoint switch or this caller's wait was cancelled.
  [[nodiscard]] SnapshotPtr refresh(const CatalogRefresh& refresh) {
    for (;;) {
      std::shared_ptr<FetchTask> task;
      FetchThread started;
      bool rejoin = false;
      std::optional<WaitingCaller> waiting;
      {
        std::scoped_lock lock(mutex_);
        const SnapshotPtr current = localLocked(refresh.endpoint);
        if (!refresh.force) {
          // Served or refused before the flight is looked at: an unforced
          // caller never waits for a fetch it does not need.
          if (current && current->syncedAt && refresh.at >= *current->syncedAt &&
              refresh.at - *current->syncedAt < freshFor_) {
            return current;
          }
          if (failedAt_ && refresh.at >= *failedAt_ && refresh.at - *failedAt_ < retryAfter_) {
            throw URLError(URLError::cannotConnectToHost,
                           "the last catalog refresh failed moments ago; try again later");
          }
        }
        if (!flight_) {
          task = startFetch(refresh, current, started);
        } else {
          task = flight_->task;
          // A reload the learner asked for must reach the server with
          // "no-cache": an unforced flight does not answer it.
          rejoin = refresh.force && !flight_->forced;
        }
        // Counted while the decision still holds the loader, so that once
        // the count includes a caller, that caller is bound to this flight.
        waiting.emplace(waitingCallers_);
      }
      if (!rejoin) {
        // The caller that started the fetch also sees its thread end, so
        // that nothing of the fetch outlives a caller that waited for it
        // to the end (a process may exit right after). A cancelled wait
        // leaves the thread to finish alone.
        if (task->outcome.wait(refresh.cancellation)) started.join();
        return task->outcome.get(refresh.cancellation);
      }
      task->outcome.wait(refresh.cancellation);
      if (refresh.cancellation.stop_requested()) throw CancellationError();
    }
  }

  // How many refresh calls are waiting for a fetch right now; for
  // diagnostics and for tests that need to know a caller has joined.
  [[nodiscard]] std::size_t waitingCallers() const { return waitingCallers_.load(); }

 private:
  // Counts one waiting caller while alive.
  class WaitingCaller {
   public:
    explicit WaitingCaller(std::atomic<std::size_t>& count) : count_(count) { ++count_; }
    WaitingCaller(const WaitingCaller&) = delete;
    WaitingCaller& operator=(const WaitingCaller&) = delete;
    ~WaitingCaller() { --count_; }

   private:
    std::atomic<std::size_t>& count_;
  };

  // The thread of a fetch, as its starter holds it: joined once the outcome
  // is out, otherwise detached (the thread owns all it uses).
  class FetchThread {
   public:
    FetchThread() = default;
    FetchThread(const FetchThread&) = delete;
    FetchThread& operator=(const FetchThread&) = delete;
    ~FetchThread() {
      if (thread_.joinable()) thread_.detach();
    }
    void start(std::thread thread) { thread_ = std::move(thread); }
    void join() {
      if (thread_.joinable()) thread_.join();
    }

   private:
    std::thread thread_;
  };

  struct FetchTask {
    std::stop_source stop;  // requested by an endpoint switch
    SharedOutcome<SnapshotPtr> outcome;
  };

  // A snapshot with the document's own JSON form, which the snapshot file
  // embeds: kept beside the snapshot in memory, so that confirming it (304)
  // neither validates, encodes nor fingerprints the document again.
  struct Candidate {
    SnapshotPtr snapshot;
    std::shared_ptr<const std::string> catalogJson;
  };

  struct Flight {
    Uuid id;
    bool forced = false;
    std::shared_ptr<FetchTask> task;
  };

  // What a fetch carries from the refresh that started it.
  struct FetchOrder {
    Uuid id;
    Uuid generation;
    std::string endpoint;
    HTTPRequest request;
    bool force = false;
    SnapshotPtr current;
    std::shared_ptr<const std::string> currentJson;  // current's JSON form
    Instant at;
    CatalogTransport transport;
  };

  SnapshotPtr localLocked(const std::string& endpoint) {
    if (!endpoint_ || *endpoint_ != endpoint) switchEndpoint(endpoint);
    if (memory_) return memory_;
    try {
      std::error_code missing;
      if (!std::filesystem::exists(url_, missing)) return nullptr;
      const CatalogSnapshotFile file = CatalogSnapshotFile::decode(readFile(url_));
      // Another endpoint's catalog is not ours to serve, nor to overwrite yet.
      if (file.endpoint != endpoint) return nullptr;
      // The stored fingerprint and tag are not trusted: both are derived
      // again, and the document is validated again.
      auto assembled = assembleCatalogSnapshot(Document::decode(file.catalog), endpoint,
                                               file.syncedAt, file.etag);
      memoryJson_ = std::make_shared<const std::string>(std::move(assembled.catalogJson));
      memory_ = std::move(assembled.snapshot);
      return memory_;
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  void switchEndpoint(const std::string& endpoint) {
    generation_ = Uuid::random();
    if (flight_) {
      flight_->task->stop.request_stop();
      flight_.reset();
    }
    endpoint_ = endpoint;
    memory_.reset();
    memoryJson_.reset();
    failedAt_.reset();
  }

  std::shared_ptr<FetchTask> startFetch(const CatalogRefresh& refresh, SnapshotPtr current,
                                        FetchThread& thread) {
    auto task = std::make_shared<FetchTask>();
    FetchOrder order{
        .id = Uuid::random(),
        .generation = generation_,
        .endpoint = refresh.endpoint,
        .request = refresh.request,
        .force = refresh.force,
        .current = current,
        .currentJson = current ? memoryJson_ : nullptr,
        .at = refresh.at,
        .transport = refresh.transport,
    };
    const Uuid id = order.id;
    // The thread owns the loader and the task until it ends.
    thread.start(
        std::thread([self = this->shared_from_this(), task, order = std::move(order)]() mutable {
          self->runFetch(*task, std::move(order));
          releaseCryptoThreadState();
        }));
    flight_ = Flight{.id = id, .forced = refresh.force, .task = task};
    return task;
  }

  // The flight's body, on its own thread. Publishes exactly one outcome.
  void runFetch(FetchTask& task, FetchOrder order) noexcept {
    std::optional<CatalogHTTPReply> reply;
    std::exception_ptr error;
    try {
      reply = order.transport(prepared(order), task.stop.get_token());
    } catch (...) {
      error = std::current_exception();
    }

    // Decoding, validating and hashing change nothing, so they run before
    // the loader is taken; the candidate is dropped below if the fetch turns
    // out to be stale.
    std::optional<Candidate> candidate;
    std::exception_ptr candidateError;
    if (reply && !task.stop.stop_requested()) {
      try {
        candidate = interpret(*reply, order);
      } catch (...) {
        candidateError = std::current_exception();
      }
    }

    std::scoped_lock lock(mutex_);
    SnapshotPtr result;
    if (!error) {
      try {
        if (task.stop.stop_requested() || generation_ != order.generation || !endpoint_ ||
            *endpoint_ != order.endpoint) {
          throw CancellationError();
        }
        if (candidateError) std::rethrow_exception(candidateError);
        // On disk before in memory: memory never holds a snapshot that a
        // restart would lose.
        persist(*candidate->snapshot, *candidate->catalogJson);
        memory_ = candidate->snapshot;
        memoryJson_ = candidate->catalogJson;
        failedAt_.reset();
        result = memory_;
      } catch (...) {
        error = std::current_exception();
      }
    }
    if (error) settleFailure(task, order);
    finish(task, order.id, std::move(result), std::move(error));
  }

  // The request as sent: always to the origin, conditional on the tag of the
  // snapshot we hold, and uncached all the way when the learner forced it.
  // No other header is touched.
  static HTTPRequest prepared(const FetchOrder& order) {
    HTTPRequest request = order.request;
    request.cachePolicy = HTTPCachePolicy::reloadIgnoringLocalCacheData;
    if (order.current && order.current->etag && isAcceptableETag(*order.current->etag)) {
      request.setValue(*order.current->etag, "If-None-Match");
    }
    if (order.force) request.setValue("no-cache", "Cache-Control");
    return request;
  }

  static Candidate interpret(const CatalogHTTPReply& reply, const FetchOrder& order) {
    if (reply.status == 200) {
      auto assembled = assembleCatalogSnapshot(Document::decode(reply.data), order.endpoint,
                                               order.at, reply.etag);
      return {std::move(assembled.snapshot),
              std::make_shared<const std::string>(std::move(assembled.catalogJson))};
    }
    if (reply.status == 304 && order.current && order.currentJson) {
      // Not modified: the snapshot in memory, validated and fingerprinted
      // when it was made, is confirmed as of now. The reply's tag, if any, is
      // not ours to adopt without its body.
      Snapshot confirmed = *order.current;
      confirmed.syncedAt = order.at;
      return {std::make_shared<const Snapshot>(std::move(confirmed)), order.currentJson};
    }
    throw URLError(URLError::badServerResponse,
                   reply.status == 304 ? std::string("HTTP 304 without a catalog to confirm")
                                       : "unexpected HTTP status " + std::to_string(reply.status));
  }

  void persist(const Snapshot& snapshot, const std::string& catalogJson) const {
    const CatalogSnapshotFile file{
        .endpoint = snapshot.endpoint,
        .syncedAt = snapshot.syncedAt,
        .etag = snapshot.etag,
        .fingerprint = snapshot.fingerprint,
        .catalog = catalogJson,
    };
    writeFileAtomically(url_, file.encode());
  }

  // The failure step: only a live fetch of the current generation counts as
  // a failure of this endpoint. Called with mutex_ held.
  void settleFailure(const FetchTask& task, const FetchOrder& order) {
    if (generation_ == order.generation && !task.stop.stop_requested()) failedAt_ = order.at;
  }

  // Ends the flight (if still ours: an endpoint switch may have replaced it)
  // and hands the outcome to every waiter. Called with mutex_ held, so whoever
  // finds the flight gone also finds its outcome published. Clearing here
  // rather than in the refresh that started the flight means a caller that
  // stops waiting never leaves a finished flight behind.
  void finish(FetchTask& task, const Uuid& id, SnapshotPtr result, std::exception_ptr error) {
    if (flight_ && flight_->id == id) flight_.reset();
    if (error) {
      task.outcome.fail(std::move(error));
    } else {
      task.outcome.fulfil(std::move(result));
    }
  }

  const std::filesystem::path url_;
  const double freshFor_;
  const double retryAfter_;

  std::atomic<std::size_t> waitingCallers_ = 0;
  std::mutex mutex_;
  // Guarded by mutex_.
  std::optional<std::string> endpoint_;
  Uuid generation_ = Uuid::random();
  SnapshotPtr memory_;
  std::shared_ptr<const std::string> memoryJson_;  // memory_'s document as JSON
  std::optional<Flight> flight_;
  std::optional<Instant> failedAt_;
};

}  // namespace lc
