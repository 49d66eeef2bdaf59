// Small builders for quick practice tests: cards, snapshots and new-word
// reviews with just the fields a test cares about.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"
#include "LearningCore/scheduling/ReviewEvent.h"

namespace lc::testing {

// The prefix becomes part of the card id: wordCard("a") has the id "word:a" but the wordID "a".
// Leave out dueAt for a word that has not been learned yet.
inline WidgetStudyCard wordCard(const std::string& wordID,
                                std::optional<Instant> dueAt = std::nullopt) {
  return WidgetStudyCard{.id = "word:" + wordID,
                         .wordID = wordID,
                         .term = "term " + wordID,
                         .meaningVi = "nghĩa " + wordID,
                         .subtitle = "/" + wordID + "/",
                         .dueAt = dueAt};
}

// An insight card has no wordID. Its own prefix keeps the ids apart, so wordCard("b") and
// insightCard("b") can share a snapshot.
inline WidgetStudyCard insightCard(const std::string& savedID,
                                   std::optional<Instant> dueAt = std::nullopt) {
  return WidgetStudyCard{.id = "insight:" + savedID,
                         .wordID = std::nullopt,
                         .term = "phrase " + savedID,
                         .meaningVi = "cụm " + savedID,
                         .subtitle = "Insight · Song",
                         .dueAt = dueAt};
}

// The id depends on the word alone, so two reviews of one word share it even at different times.
// Use different words to fill up a daily goal.
inline ReviewEvent newReview(const std::string& wordID, Instant at) {
  return ReviewEvent{.id = "S:" + wordID,
                     .wordID = wordID,
                     .at = at,
                     .rating = Rating::remembered,
                     .wasNew = true,
                     .wasDue = true};
}

// The revision is always "REV-1", so a tap or interaction meant to match this snapshot must carry
// the same text. The default goal of 10 leaves room for new words until a test adds recent
// reviews.
inline QuickPracticeSnapshot snapshotWith(std::vector<WidgetStudyCard> cards,
                                          std::int64_t dailyGoal = 10,
                                          std::vector<ReviewEvent> recentNewReviews = {}) {
  return QuickPracticeSnapshot{.schemaVersion = 1,
                               .revision = "REV-1",
                               .updatedAt = Instant{0},
                               .cards = std::move(cards),
                               .dueDates = {},
                               .dailyGoal = dailyGoal,
                               .recentNewReviews = std::move(recentNewReviews)};
}

// Keeps the order of the cards, so comparing the result checks their order as well as which cards
// are present.
inline std::vector<std::string> idsOf(const std::vector<WidgetStudyCard>& cards) {
  std::vector<std::string> ids;
  for (const WidgetStudyCard& card : cards) ids.push_back(card.id);
  return ids;
}

}  // namespace lc::testing
