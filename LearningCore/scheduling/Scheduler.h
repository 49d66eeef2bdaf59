// The spaced-repetition rule: turns one rating of a word into the word's new
// scheduling record. Pure and stateless; safe on any thread.
#pragma once

#include <optional>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/WordProgress.h"

namespace lc {

struct Scheduler {
  Scheduler() = delete;

  // The record after `rating` at `at`; `progress` is absent for a word never
  // reviewed. A record not yet due (at < dueAt) comes back unchanged,
  // whatever the rating. Otherwise:
  // - again: due in 600 s; hard: due in one day; both reset stage and
  //   streak to 0 and clear lastSuccess;
  // - remembered: due after reviewIntervalDays[min(stage, 4)] days (a
  //   negative stage counts as 0), measured from `at`; stage becomes
  //   min(stage, 3) + 1; the streak grows by one and lastSuccess becomes `at`
  //   unless lastSuccess already lies on the calendar day of `at`. The
  //   streak saturates at the largest 64-bit value.
  [[nodiscard]] static WordProgress rate(const std::optional<WordProgress>& progress, Rating rating,
                                         Instant at, const Calendar& calendar);
};

}  // namespace lc
