// The order in which study cards are offered, relative to an instant `now`:
// due cards first (dueAt at or before now), oldest due first; then cards
// never reviewed (no dueAt), by id; then cards due later, soonest first.
// Remaining ties go by id in code point order.
#pragma once

#include <vector>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"

namespace lc {

// A strict weak ordering for std::sort and friends.
struct CardOrder {
  Instant now;
  [[nodiscard]] bool operator()(const WidgetStudyCard& a, const WidgetStudyCard& b) const;
};

}  // namespace lc
