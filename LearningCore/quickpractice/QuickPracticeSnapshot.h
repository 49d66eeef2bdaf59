// The document the host app writes for the widget (widget-study.json): up to
// 200 study cards, the due dates of every studied word, the daily goal of new
// words and the new-word reviews of the 48 hours before it was built. The
// widget never schedules: it filters what may be shown now (eligibleCards),
// counts what is due (dueCount) and checks the document before use
// (validated). A plain value; only schemaVersion and revision are meant to
// change after it is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/DecodingMode.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"
#include "LearningCore/scheduling/ReviewEvent.h"

namespace lc {

struct QuickPracticeSnapshot {
  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::size_t maximumCardCount = 200;

  std::int64_t schemaVersion = currentSchemaVersion;
  // Identity of this content; never empty. A fresh one unless decoding, which
  // always reads it.
  std::string revision = json::buildingBlank() ? std::string() : makeUuidString();
  Instant updatedAt = {};                     // when it was built
  std::vector<WidgetStudyCard> cards;         // in card order relative to updatedAt
  std::vector<Instant> dueDates;              // dueAt of every studied word, any order
  std::int64_t dailyGoal = 0;                 // new words per day: 5, 10 or 15
  std::vector<ReviewEvent> recentNewReviews;  // new-word reviews, in log order

  // The cards that may be practised at `at`, in card order: every card due
  // at or before `at`; every never-reviewed insight card; never-reviewed
  // word cards, in id order, only as many as the day's goal still allows
  // (dailyGoal minus the new-word count of recentNewReviews for `at` and
  // `calendar`, at least 0). Cards due after `at` are left out.
  [[nodiscard]] std::vector<WidgetStudyCard> eligibleCards(Instant at,
                                                           const Calendar& calendar) const;

  // How many dueDates are at or before `at` (studied words only, not capped
  // by the card list).
  [[nodiscard]] std::int64_t dueCount(Instant at) const;

  // This snapshot, unchanged, when it is usable; throws
  // LearningError::invalidState otherwise. Checked in this order: schema
  // version 1, non-empty revision, at most 200 cards, unique card ids, a
  // daily goal of 5, 10 or 15, and a non-empty id, term and meaningVi on
  // every card. Never repairs anything.
  const QuickPracticeSnapshot& validated() const&;
  QuickPracticeSnapshot validated() &&;

  // Whether `as` shows and counts the same things: equal cards in the same
  // order, the same dueDates as a multiset, the same dailyGoal, and reviews
  // that agree position by position in id, wordID, at and wasNew.
  // schemaVersion, revision, updatedAt and the reviews' rating and wasDue
  // are not compared.
  [[nodiscard]] bool hasSameContent(const QuickPracticeSnapshot& as) const;

  bool operator==(const QuickPracticeSnapshot&) const = default;
};

}  // namespace lc
