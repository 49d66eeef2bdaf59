#include "LearningCore/quickpractice/CardOrder.h"

#include <tuple>

namespace lc {
namespace {

// 0: due, 1: never reviewed, 2: due later.
int group(const WidgetStudyCard& card, Instant now) {
  if (!card.dueAt) return 1;
  return *card.dueAt <= now ? 0 : 2;
}

}  // namespace

bool CardOrder::operator()(const WidgetStudyCard& a, const WidgetStudyCard& b) const {
  // std::string compares bytes as unsigned, which for UTF-8 is code point
  // order.
  return std::forward_as_tuple(group(a, now), a.dueAt.value_or(now), a.id) <
         std::forward_as_tuple(group(b, now), b.dueAt.value_or(now), b.id);
}

}  // namespace lc
