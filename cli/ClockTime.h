// "HH:MM" of an instant in the learner's zone, as the demo's log and the
// learner's app show a time of day.
#pragma once

#include <cstdio>
#include <string>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"

namespace quivo {

inline std::string clockTime(lc::Instant at, const lc::Calendar& calendar) {
  const lc::Instant dayStart = calendar.dayInterval(at).start;
  const auto minutes = static_cast<long long>((at - dayStart) / 60);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", minutes / 60, minutes % 60);
  return text;
}

}  // namespace quivo
