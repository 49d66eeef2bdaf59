/*
 * Orders study cards by handing each comparison to detail::cardBefore with the stored instant.
 */
#include "LearningCore/quickpractice/CardOrder.h"

#include "LearningCore/quickpractice/detail/CardSelection.h"

namespace lc {

bool CardOrder::operator()(const WidgetStudyCard& a, const WidgetStudyCard& b) const {
  return detail::cardBefore(a, b, now);
}

}  // namespace lc
