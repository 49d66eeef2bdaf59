// One timeline entry of the widget: when it was built, the validated
// snapshot (absent when the container or a usable snapshot file is
// missing), and the interaction state (the default one when none could be
// read). A plain value; it reports no relevance.
#pragma once

#include <optional>
#include <string>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"

namespace lumora {

struct QuickPracticeEntry {
  lc::Instant date = {};
  std::optional<lc::QuickPracticeSnapshot> snapshot = std::nullopt;
  lc::QuickPracticeInteraction interaction = {};
  bool operator==(const QuickPracticeEntry&) const = default;
};

}  // namespace lumora

namespace lumora {

// The host's view of an entry: its date and its JSON form.
[[nodiscard]] inline double timelineDate(const QuickPracticeEntry& entry) {
  return entry.date.seconds;
}
[[nodiscard]] std::string timelineJson(const QuickPracticeEntry& entry);

}  // namespace lumora
