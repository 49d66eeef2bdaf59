// What the learner did today, for the home screen: reviews given and
// speaking attempts recorded on the calendar day of `at`, up to `at`.
// Read-only over the learner state; song reviews are not counted.
#pragma once

#include <cstdint>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/study/AppState.h"

namespace lc {

struct DailyLearningActivity {
  std::int64_t reviews = 0;     // distinct review ids today, at or before `at`
  std::int64_t recordings = 0;  // distinct attempt ids created today, at or before `at`

  [[nodiscard]] static DailyLearningActivity make(const AppState& state, Instant at,
                                                  const Calendar& calendar);

  bool operator==(const DailyLearningActivity&) const = default;
};

}  // namespace lc
