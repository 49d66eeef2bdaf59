#include "LearningCore/study/StateRepository.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"

namespace lc {
namespace fs = std::filesystem;

AppState StateRepository::load() const {
  std::error_code error;
  const bool exists = fs::exists(url_, error);
  // An unanswerable existence test is not "no file": let the read report it.
  if (!exists && !error) return AppState{};

  AppState state = json::decode<AppState>(readFile(url_));
  if (state.schemaVersion != AppState::currentSchemaVersion) {
    throw LearningError(LearningError::unsupportedVersion);
  }
  if (std::ranges::find(allowedDailyGoals, state.settings.dailyGoal) == allowedDailyGoals.end()) {
    throw LearningError(LearningError::invalidState);
  }
  if (state.session &&
      (state.session->cursor < 0 ||
       state.session->cursor > static_cast<std::int64_t>(state.session->wordIDs.size()))) {
    throw LearningError(LearningError::invalidState);
  }
  for (const SpeakingAttempt& attempt : state.attempts) {
    if (attempt.result && !attempt.result->hasValidScores()) {
      throw LearningError(LearningError::invalidState);
    }
  }
  return state;
}

void StateRepository::save(const AppState& state) const {
  writeFileAtomically(url_, json::encode(state));
}

}  // namespace lc
