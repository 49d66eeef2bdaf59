// Keeps the learner state in one JSON file. Loading is strict and never
// touches the file; saving replaces it atomically and durably, so a reader or
// a crash sees either the old or the new state whole. No cache and no locks:
// every load reads the file and every save writes it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "LearningCore/study/AppState.h"

namespace lc {

// The daily goals a stored state may hold.
inline constexpr std::array<std::int64_t, 3> allowedDailyGoals = {5, 10, 15};

class StateRepository {
 public:
  explicit StateRepository(std::filesystem::path url) : url_(std::move(url)) {}

  [[nodiscard]] const std::filesystem::path& url() const { return url_; }

  // The stored state, or a new one when no file exists (nothing is written).
  // Read and decoding errors pass through unchanged; then, in this order:
  // a schemaVersion other than 1 throws LearningError::unsupportedVersion; a
  // daily goal other than 5, 10 or 15, a session cursor below 0 or beyond its
  // word count, or an attempt whose result has invalid scores throws
  // LearningError::invalidState. Nothing is repaired or rewritten.
  [[nodiscard]] AppState load() const;

  // Writes `state` as it stands (no load checks) through a temporary file
  // renamed over the old one, creating missing directories; the file is
  // readable by its owner only. On any failure the old file is untouched.
  void save(const AppState& state) const;

 private:
  std::filesystem::path url_;
};

}  // namespace lc
