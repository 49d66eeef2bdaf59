// Keeps the learner state in one JSON file. Loading is strict and never
// touches the file; saving replaces it atomically and durably, so a reader or
// a crash sees either the old or the new state whole. No cache: every load
// reads the file and every save writes it.
//
// Writers take turns. Whoever changes the state (the tool's state-changing
// commands, the learner's app) does its load, change and save while holding
// the exclusive lock on "<state file>.lock" (StateLock, or update(), which
// does all three), so no writer saves over a change it has not seen: one
// writer at a time, always. Readers (load alone, `study show`) take no lock:
// a save is atomic, so they see the last saved state whole.
#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <type_traits>

#include "LearningCore/foundation/FileLock.h"
#include "LearningCore/study/AppState.h"

namespace lc {

// The daily goals a stored state may hold.
inline constexpr std::array<std::int64_t, 3> allowedDailyGoals = {5, 10, 15};

// The writers' lock of a learner state file: an exclusive flock on
// "<state file>.lock" (see FileLock), held for the object's life. Two locks on
// one state file exclude each other whether they are in different processes
// or in two threads of one process. The lock file is created when missing
// (mode 0600, missing directories too) and is never removed.
class StateLock {
 public:
  // Waits as long as another holder keeps the lock. Throws
  // std::filesystem::filesystem_error naming the directory or the lock file,
  // with the errno of the call that failed, when it cannot be created, opened
  // or locked.
  explicit StateLock(const std::filesystem::path& stateFile);

  // The lock when it can be taken within `timeout` (zero: one attempt), or
  // nothing when another writer kept it that long; a UI thread waits no
  // longer than it chooses. Other failures throw as the constructor does.
  [[nodiscard]] static std::optional<StateLock> tryLock(const std::filesystem::path& stateFile,
                                                        std::chrono::milliseconds timeout);

  // "<state file>.lock", beside the state file.
  [[nodiscard]] static std::filesystem::path lockFileOf(const std::filesystem::path& stateFile);

  // The state file this lock guards; whether it is still held (false once
  // moved from).
  [[nodiscard]] const std::filesystem::path& stateFile() const { return stateFile_; }
  [[nodiscard]] bool held() const { return lock_.held(); }

 private:
  StateLock(std::filesystem::path stateFile, FileLock lock)
      : stateFile_(std::move(stateFile)), lock_(std::move(lock)) {}

  std::filesystem::path stateFile_;
  FileLock lock_;
};

// What StateRepository::update did: the state as the step left it, and
// whether it was saved (the step said it changed something).
struct StateUpdate {
  AppState state;
  bool saved = false;
};

class StateRepository {
 public:
  explicit StateRepository(std::filesystem::path url) : url_(std::move(url)) {}

  [[nodiscard]] const std::filesystem::path& url() const { return url_; }

  // The stored state, or a new one when no file exists (nothing is written).
  // Read and decoding errors pass through unchanged; then, in this order:
  // a schemaVersion other than 1 throws LearningError::unsupportedVersion; a
  // daily goal other than 5, 10 or 15, a session cursor below 0 or beyond its
  // word count, or an attempt whose result has invalid scores throws
  // LearningError::invalidState. Nothing is repaired or rewritten. Takes no
  // lock.
  [[nodiscard]] AppState load() const;

  // Writes `state` as it stands (no load checks) through a temporary file
  // renamed over the old one, creating missing directories; the file is
  // readable by its owner only. On any failure the old file is untouched.
  // Only a writer can save: `held` is this file's lock, taken before the
  // load the state came from (lock() or tryLock()). A lock on another
  // file, or one moved from, throws std::invalid_argument and writes
  // nothing. update() does all of this in one call.
  void save(const AppState& state, const StateLock& held) const;

  // Takes the writers' lock on this state file (see StateLock), waiting as
  // long as another writer holds it.
  [[nodiscard]] StateLock lock() const { return StateLock(url_); }

  // The writers' lock when it can be taken within `timeout`, else nothing.
  [[nodiscard]] std::optional<StateLock> tryLock(std::chrono::milliseconds timeout) const {
    return StateLock::tryLock(url_, timeout);
  }

  // One writer's turn: takes the lock, loads the state, runs
  // `step(AppState&)`, and saves the state when the step returns true (it
  // changed something); the lock is released on return. A step that returns
  // false must leave the state as it was given. Lock and load errors
  // propagate before the step runs; an exception from the step or the save
  // propagates with nothing saved by this call. The step runs with the lock
  // held, so it should be quick and must not take this lock again.
  template <class Step>
  requires std::same_as < std::invoke_result_t<Step&, AppState&>,
  bool > StateUpdate update(Step&& step) const {
    const StateLock held = lock();
    StateUpdate result{.state = load()};
    result.saved = std::invoke(step, result.state);
    if (result.saved) save(result.state, held);
    return result;
  }

 private:
  std::filesystem::path url_;
};

}  // namespace lc
