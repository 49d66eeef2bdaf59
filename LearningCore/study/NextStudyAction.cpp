#include "LearningCore/study/NextStudyAction.h"

#include <algorithm>
#include <string>
#include <vector>

#include "LearningCore/foundation/Saturating.h"

namespace lc {

NextStudyAction NextStudyAction::make(const AppState& state, std::span<const Word> words,
                                      Instant at, const Calendar& calendar) {
  if (state.session && !state.session->completed()) {
    const std::int64_t total = state.session->wordCount();
    // A loaded state keeps the cursor within the session; one set in memory
    // may be negative, and the counts follow it: the difference stops only
    // at the ends of the type.
    const std::int64_t cursor = state.session->cursor;
    return {.kind = Kind::resume,
            .count = saturatingSub(total, cursor),
            .completed = cursor,
            .total = total};
  }

  // The session startSession would build now, without copying the state.
  const std::vector<std::string> chosen = state.nextSessionWordIDs(words, at, calendar);
  const auto n = static_cast<std::int64_t>(chosen.size());

  if (n > 0) {
    const bool anyDue = std::ranges::any_of(chosen, [&](const std::string& wordID) {
      const auto found = state.progress.find(wordID);
      return found != state.progress.end() && found->second.dueAt <= at;
    });
    return {.kind = anyDue ? Kind::due : Kind::fresh, .count = n, .completed = 0, .total = n};
  }
  const bool levelHasWords = std::ranges::any_of(
      words, [&](const Word& word) { return word.level == state.settings.level; });
  return {.kind = levelHasWords ? Kind::practice : Kind::chooseLevel};
}

}  // namespace lc
