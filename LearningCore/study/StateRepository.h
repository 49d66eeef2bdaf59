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
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <type_traits>

#include "LearningCore/foundation/UniqueFd.h"
#include "LearningCore/study/AppState.h"

namespace lc {

// The daily goals a stored state may hold.
inline constexpr std::array<std::int64_t, 3> allowedDailyGoals = {5, 10, 15};

// An exclusive flock on the lock file of a learner state file, held for the
// object's life. Two locks on one state file exclude each other whether they
// are in different processes or in two threads of one process (each lock
// opens the file anew). The lock file is created when missing (mode 0600,
// missing directories too) and is never removed: removing it would let two
// writers lock two different files.
class StateLock {
 public:
  // Waits as long as another holder keeps the lock. Throws
  // std::filesystem::filesystem_error naming the directory or the lock file
  // when it cannot be created, opened or locked.
  explicit StateLock(const std::filesystem::path& stateFile);
  StateLock(StateLock&&) noexcept = default;
  StateLock& operator=(StateLock&&) noexcept = default;
  ~StateLock();

  // "<state file>.lock", beside the state file.
  [[nodiscard]] static std::filesystem::path lockFileOf(const std::filesystem::path& stateFile);

 private:
  UniqueFd fd_;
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
  // Takes no lock: a writer holds lock() from its load to this save.
  void save(const AppState& state) const;

  // Takes the writers' lock on this state file (see StateLock).
  [[nodiscard]] StateLock lock() const { return StateLock(url_); }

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
    if (result.saved) save(result.state);
    return result;
  }

 private:
  std::filesystem::path url_;
};

}  // namespace lc
