// The scheduling record of one word: when it is next due, the rung reached on
// the interval ladder and the run of counted successes. A plain value; the
// scheduler returns new records and the learner state stores them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "LearningCore/foundation/Instant.h"

namespace lc {

struct WordProgress {
  Instant dueAt = {};       // when the word is next due for review
  std::int64_t stage = 0;   // rung of the ladder; the scheduler writes 0...4
  std::int64_t streak = 0;  // `remembered` days counted since the last lapse
  // The latest `remembered` rating that counted toward `streak`; absent
  // after `again` or `hard` and on a fresh record.
  std::optional<Instant> lastSuccess = std::nullopt;

  // Three or more counted successes.
  [[nodiscard]] bool isMastered() const { return streak > 2; }

  bool operator==(const WordProgress&) const = default;
};

// Days until the next review after a `remembered` rating, by stage.
inline constexpr std::array<std::int64_t, 5> reviewIntervalDays = {1, 3, 7, 14, 30};

}  // namespace lc
