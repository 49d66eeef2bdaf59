/*
 * Filters, counts, checks and compares the snapshot without changing its contents, except that
 * validating a temporary moves them into the result. Eligibility combines two sources: the review
 * log sets how many new words are left for the day, and the shared card selection applies that
 * number. Validation stops at the first failed rule by throwing.
 */
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "LearningCore/foundation/Diagnostic.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Saturating.h"
#include "LearningCore/quickpractice/detail/CardSelection.h"

namespace lc {

std::vector<WidgetStudyCard> QuickPracticeSnapshot::eligibleCards(Instant at,
                                                                  const Calendar& calendar) const {
  // With a goal of 10 and 7 new words counted, 3 never-reviewed word cards may pass; with 12
  // counted, -2 is raised to 0.
  const std::int64_t allowance = std::max<std::int64_t>(
      0, saturatingSub(dailyGoal, newWordCount(recentNewReviews, at, calendar)));
  // Sort pointers rather than cards, and copy only the cards kept.
  std::vector<WidgetStudyCard> eligible;
  // The pointers aim at elements of `cards`, not at the temporary span, so they stay valid through
  // the loop.
  for (const WidgetStudyCard* card :
       detail::eligibleCards(std::span<const WidgetStudyCard>(cards), at, allowance)) {
    eligible.push_back(*card);
  }
  return eligible;
}

std::int64_t QuickPracticeSnapshot::dueCount(Instant at) const {
  return std::count_if(dueDates.begin(), dueDates.end(),
                       [at](Instant dueAt) { return dueAt <= at; });
}

const QuickPracticeSnapshot& QuickPracticeSnapshot::validated() const& {
  const auto fail = [](std::string detail) {
    throw LearningError(LearningError::invalidState, std::move(detail));
  };
  if (schemaVersion != currentSchemaVersion) {
    fail("schemaVersion: " + std::to_string(schemaVersion) + " is not 1");
  }
  if (revision.empty()) fail("revision: empty");
  if (cards.size() > maximumCardCount) {
    fail("cards: " + std::to_string(cards.size()) + " cards, more than 200");
  }
  // The keys are views of the cards' own id strings, which outlive this local map.
  std::unordered_map<std::string_view, std::size_t> ids;
  ids.reserve(cards.size());
  for (std::size_t index = 0; index < cards.size(); ++index) {
    // try_emplace leaves an existing entry alone, so if cards 2 and 5 share an id, the message
    // gets index 5 and, from first->second, index 2.
    const auto [first, added] = ids.try_emplace(cards[index].id, index);
    if (!added) {
      fail(diagnostic::repeatedId("cards", index, cards[index].id, first->second));
    }
  }
  if (dailyGoal != 5 && dailyGoal != 10 && dailyGoal != 15) {
    fail("dailyGoal: " + std::to_string(dailyGoal) + " is not 5, 10 or 15");
  }
  // Runs after the uniqueness check, so two cards with empty ids are reported as a repeated id.
  for (std::size_t index = 0; index < cards.size(); ++index) {
    const WidgetStudyCard& card = cards[index];
    // The place is named only for a card that fails.
    const auto place = [&] { return diagnostic::record("cards", index, card.id); };
    if (card.id.empty()) fail(place() + ".id: empty");
    if (card.term.empty()) fail(place() + ".term: empty");
    if (card.meaningVi.empty()) fail(place() + ".meaningVi: empty");
  }
  return *this;
}

QuickPracticeSnapshot QuickPracticeSnapshot::validated() && {
  // The checks run before the move, so a throw leaves this object's contents intact.
  static_cast<const QuickPracticeSnapshot&>(*this).validated();
  return std::move(*this);
}

bool QuickPracticeSnapshot::hasSameContent(const QuickPracticeSnapshot& as) const {
  if (cards != as.cards || dailyGoal != as.dailyGoal) return false;
  // Equal sizes keep the indexing below in range and avoid needless copying and sorting.
  if (dueDates.size() != as.dueDates.size()) return false;
  if (recentNewReviews.size() != as.recentNewReviews.size()) return false;
  for (std::size_t i = 0; i < recentNewReviews.size(); ++i) {
    const ReviewEvent& a = recentNewReviews[i];
    const ReviewEvent& b = as.recentNewReviews[i];
    if (a.id != b.id || a.wordID != b.wordID || a.at != b.at || a.wasNew != b.wasNew) {
      return false;
    }
  }
  // Sorted copies compare the dates as multisets: {3, 1, 1} matches {1, 3, 1} but not {1, 3, 3}.
  std::vector<Instant> mine = dueDates;
  std::vector<Instant> theirs = as.dueDates;
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  return mine == theirs;
}

}  // namespace lc
