// The learner's whole stored state: settings, bookmarks, per-word scheduling
// records, the review log, the current study session, speaking attempts and
// song learning. A plain value without locks: whoever holds it serialises
// changes. The operations here only append to `reviews`, so the log keeps
// the order in which reviews were recorded.
//
// JSON: keys written as schemaVersion, settings, bookmarks, phraseBookmarks,
// progress, reviews, session (when present), attempts, songLearning.
// phraseBookmarks, session and songLearning may be absent or null (empty set,
// no session, empty song learning); every other key is required. Reading
// checks nothing beyond types: StateRepository::load checks a stored state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/content/Word.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/ReviewEvent.h"
#include "LearningCore/scheduling/WordProgress.h"
#include "LearningCore/songs/SongLearningState.h"
#include "LearningCore/speaking/SpeakingAttempt.h"
#include "LearningCore/study/StudySession.h"
#include "LearningCore/study/StudySettings.h"

namespace lc {

struct AppState {
  static constexpr std::int64_t currentSchemaVersion = 1;

  std::int64_t schemaVersion = currentSchemaVersion;
  StudySettings settings;
  std::set<std::string> bookmarks;        // kept for the host app
  std::set<std::string> phraseBookmarks;  // kept for the host app
  SongLearningState songLearning;
  std::map<std::string, WordProgress> progress;  // by word id
  std::vector<ReviewEvent> reviews;              // in the order recorded
  std::optional<StudySession> session = std::nullopt;
  std::vector<SpeakingAttempt> attempts;

  // Records one rating of `wordID` under the review id "sessionID:wordID".
  // Declines (false, nothing changed) when the log already holds that id.
  // Otherwise stores Scheduler::rate's record (unchanged for a word not yet
  // due; the review is logged all the same), appends the event, and moves
  // the session's cursor when `sessionID` is the current session's and
  // `wordID` the word at its cursor.
  bool review(std::string_view wordID, Rating rating, std::string_view sessionID, Instant at,
              const Calendar& calendar);

  // Builds a new session unless one is in progress: every due word known to
  // `words` (earliest dueAt first, ties by id), then new words of the
  // learner's level in content order, as many as today's allowance
  // (dailyGoal - newCount, at least 0) permits. Replaces a completed
  // session; an empty session is set all the same.
  void startSession(std::span<const Word> words, Instant at, const Calendar& calendar);

  // The word ids, in order, of the session startSession would build at `at`
  // when none is in progress; changes nothing.
  [[nodiscard]] std::vector<std::string> nextSessionWordIDs(std::span<const Word> words, Instant at,
                                                            const Calendar& calendar) const;

  // How many new words the learner has taken up today (newWordCount over
  // `reviews`).
  [[nodiscard]] std::int64_t newCount(Instant at, const Calendar& calendar) const;

  // Applies `edit` to the first attempt whose id is `attemptID`; false, and
  // nothing changed, when there is none.
  bool updateAttempt(std::string_view attemptID, const std::function<void(SpeakingAttempt&)>& edit);
};

}  // namespace lc
