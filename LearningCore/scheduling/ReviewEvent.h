// One entry of a review log: one rating of one word at one instant, and the
// new-word count over such a log. The learner state, the quick practice
// snapshot and the song learning state all keep logs of these records.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/scheduling/Rating.h"

namespace lc {

struct ReviewEvent {
  std::string id;      // the session id, ":", the word id
  std::string wordID;  // the reviewed word
  Instant at = {};     // when the rating was given
  Rating rating = Rating::again;
  bool wasNew = false;  // the word had no scheduling record before this review
  bool wasDue = false;  // no record, or a record due at or before `at`
  bool operator==(const ReviewEvent&) const = default;
};

// How many new words the learner has taken up "today" at `at`: the larger of
// the distinct words with a new-word review (wasNew) on the calendar day of
// `at` and those with one in the 24 hours ending at `at` (later than
// at - 86400 s, at or before at). So words taken up late in the evening keep
// counting past midnight, and a new-word review dated after `at` counts for
// its calendar day only. Reads the log in any order; changes nothing.
[[nodiscard]] std::int64_t newWordCount(std::span<const ReviewEvent> log, Instant at,
                                        const Calendar& calendar);

// The same count with the calendar day of `at` already worked out, for
// callers that need the day for other things too.
[[nodiscard]] std::int64_t newWordCount(std::span<const ReviewEvent> log, Instant at,
                                        DayInterval today);

}  // namespace lc
