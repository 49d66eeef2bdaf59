// The outcome of one task that several threads wait for: set once by the task
// (a value or an error), then seen by every waiter alike. A waiter can stop
// waiting through its stop token without affecting the task or other waiters.
// Thread-safe.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "LearningCore/foundation/PlatformErrors.h"

namespace lc {

template <class T>
class SharedOutcome {
 public:
  // The first outcome wins; later calls are ignored.
  void fulfil(T value) { settle(std::move(value), nullptr); }
  void fail(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }

  // Waits until the outcome is set (true) or `stop` is requested (false).
  bool wait(std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    return changed_.wait(lock, stop, [this] { return settled_; });
  }

  // Waits, then returns the value or rethrows the task's error. Throws
  // CancellationError when `stop` is requested first.
  [[nodiscard]] T get(std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return settled_; })) throw CancellationError();
    if (error_) std::rethrow_exception(error_);
    return *value_;
  }

 private:
  void settle(std::optional<T> value, std::exception_ptr error) {
    {
      std::scoped_lock lock(mutex_);
      if (settled_) return;
      value_ = std::move(value);
      error_ = std::move(error);
      settled_ = true;
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  // Guarded by mutex_.
  bool settled_ = false;
  std::optional<T> value_;
  std::exception_ptr error_;
};

}  // namespace lc
