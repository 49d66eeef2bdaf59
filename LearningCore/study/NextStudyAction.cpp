#include "LearningCore/study/NextStudyAction.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lc {

NextStudyAction NextStudyAction::make(const AppState& state, std::span<const Word> words,
                                      Instant at, const Calendar& calendar) {
  if (state.session && !state.session->completed()) {
    const auto total = static_cast<std::int64_t>(state.session->wordIDs.size());
    // A loaded state keeps the cursor within the session; one set in memory
    // may not, and counts as that end of the session.
    const std::int64_t cursor = std::clamp<std::int64_t>(state.session->cursor, 0, total);
    return {.kind = Kind::resume, .count = total - cursor, .completed = cursor, .total = total};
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
