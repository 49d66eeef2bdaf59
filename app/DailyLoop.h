// The study screen's daily loop beyond the session itself: when a word would
// come back after each rating (the scheduler's answer, told in Vietnamese),
// what a finished session did, and which words a practice round goes over.
// Practice is drawn from the learner state and changes nothing in it. Pure
// functions of their arguments; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/content/Word.h"
#include "LearningCore/content/detail/WordJson.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/WordProgress.h"
#include "LearningCore/study/AppState.h"

namespace quivo::app {

// When the word comes back if rated `rating` now.
struct RatingOutcome {
  std::string rating;  // "again", "hard", "remembered"
  std::string dueAt;   // ISO 8601
  std::string after;   // Vietnamese: "10 phút", "1 ngày", "3 ngày"
};

// A finished session: its ratings, the words to go over once more, and the
// learner's next review.
struct SessionSummary {
  std::int64_t remembered = 0;
  std::int64_t hard = 0;
  std::int64_t again = 0;
  std::vector<lc::Word> againWords;            // rated "again" in it, in the session's order
  std::optional<std::string> nextReview;       // ISO 8601: the earliest record due
  std::optional<std::string> nextReviewAfter;  // Vietnamese, as RatingOutcome::after
};

// A practice round's words.
struct PracticeAnswer {
  std::vector<lc::Word> words;
};

// How long from now `seconds` is, in Vietnamese: under an hour in minutes
// ("10 phút"), under a day in hours ("5 giờ"), else in days ("3 ngày"); the
// nearest whole unit, and "bây giờ" for a moment already come.
[[nodiscard]] std::string delayText(double seconds);

// The scheduler's new due date for each rating, in the ratings' order.
[[nodiscard]] std::vector<RatingOutcome> ratingOutcomes(
    const std::optional<lc::WordProgress>& progress, lc::Instant at, const lc::Calendar& calendar);

// What `session` (completed) did, from the reviews it logged, and the
// earliest due date among the course's words, told from `at`.
[[nodiscard]] SessionSummary summarise(const lc::AppState& state, const lc::StudySession& session,
                                       const std::vector<lc::Word>& words, lc::Instant at);

// Up to `limit` course words to practise: the words rated "again" on the
// calendar day of `at` (most recent first), then the weakest of the rest
// (lowest stage, then shortest streak, then earliest due, then id); with no
// record at all, the course's words of the learner's level.
[[nodiscard]] std::vector<lc::Word> practiceWords(const lc::AppState& state,
                                                  const std::vector<lc::Word>& words,
                                                  lc::Instant at, const lc::Calendar& calendar,
                                                  std::size_t limit);

}  // namespace quivo::app

namespace lc {

#define QUIVO_KEY(type, name) json::key(#name, &quivo::app::type::name)

template <>
inline constexpr auto json::fieldsOf<quivo::app::RatingOutcome> =
    std::tuple{QUIVO_KEY(RatingOutcome, rating), QUIVO_KEY(RatingOutcome, dueAt),
               QUIVO_KEY(RatingOutcome, after)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SessionSummary> =
    std::tuple{QUIVO_KEY(SessionSummary, remembered), QUIVO_KEY(SessionSummary, hard),
               QUIVO_KEY(SessionSummary, again),      QUIVO_KEY(SessionSummary, againWords),
               QUIVO_KEY(SessionSummary, nextReview), QUIVO_KEY(SessionSummary, nextReviewAfter)};

template <>
inline constexpr auto json::fieldsOf<quivo::app::PracticeAnswer> =
    std::tuple{QUIVO_KEY(PracticeAnswer, words)};

#undef QUIVO_KEY

}  // namespace lc
