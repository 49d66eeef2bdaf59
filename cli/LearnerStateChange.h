// The learner-state commands' shared steps: reading --rating, and the
// load-change-save of the state file, which is written only when the change
// recorded something (a declined review leaves the file untouched).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/StateRepository.h"
#include "cli/Options.h"

namespace quivo {

// A --rating value: "again", "hard" or "remembered"; anything else throws
// UsageError.
[[nodiscard]] inline lc::Rating ratingOption(const std::string& raw) {
  const std::optional<lc::Rating> rating = lc::ratingFromRawValue(raw);
  if (!rating) throw UsageError("--rating: expected again, hard or remembered: " + raw);
  return *rating;
}

// The state of `file` after `change`, and what `change` answered: whether it
// recorded something. Only then is the state saved (atomically). The whole
// load-change-save holds the lock beside the state file, so other writers
// take turns with it. Lock, load and save errors propagate.
struct LearnerStateChange {
  lc::AppState state;
  bool changed = false;
};

template <class Change>
[[nodiscard]] LearnerStateChange changeLearnerState(const std::string& file, Change&& change) {
  lc::StateUpdate update = lc::StateRepository(file).update(
      [&](lc::AppState& state) -> bool { return std::forward<Change>(change)(state); });
  return LearnerStateChange{.state = std::move(update.state), .changed = update.saved};
}

}  // namespace quivo
