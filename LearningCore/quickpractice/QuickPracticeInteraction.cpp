/*
 * Works out which study card is on show and whether its meaning is revealed, and changes that
 * state when a button is tapped. Reading and tapping both filter the snapshot to its eligible
 * cards at an instant and then ask the detail helpers, so a tap is judged by the same rules as the
 * display. Overloads without a calendar use the current one.
 */
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"

#include <algorithm>
#include <vector>

#include "LearningCore/quickpractice/detail/CardSelection.h"

namespace lc {

// The pointer refers into `eligible`, so it is valid only as long as the storage behind that span.
const WidgetStudyCard* QuickPracticeInteraction::card(
    const QuickPracticeSnapshot& in, std::span<const WidgetStudyCard> eligible) const {
  return detail::shownCard(*this, in.revision, eligible);
}

bool QuickPracticeInteraction::isRevealed(const QuickPracticeSnapshot& in,
                                          std::span<const WidgetStudyCard> eligible) const {
  return detail::shownRevealed(*this, in.revision, eligible);
}

std::optional<WidgetStudyCard> QuickPracticeInteraction::card(const QuickPracticeSnapshot& in,
                                                              Instant at,
                                                              const Calendar& calendar) const {
  const std::vector<WidgetStudyCard> eligible = in.eligibleCards(at, calendar);
  const WidgetStudyCard* current = card(in, eligible);
  if (current == nullptr) return std::nullopt;
  // Returned as a copy because `eligible` is local and the pointer would dangle after the return.
  return *current;
}

std::optional<WidgetStudyCard> QuickPracticeInteraction::card(const QuickPracticeSnapshot& in,
                                                              Instant at) const {
  return card(in, at, Calendar::current());
}

bool QuickPracticeInteraction::isRevealed(const QuickPracticeSnapshot& in, Instant at,
                                          const Calendar& calendar) const {
  if (revision != in.revision) return false;  // stale: no need to filter the cards
  return isRevealed(in, in.eligibleCards(at, calendar));
}

bool QuickPracticeInteraction::isRevealed(const QuickPracticeSnapshot& in, Instant at) const {
  return isRevealed(in, at, Calendar::current());
}

bool QuickPracticeInteraction::apply(const QuickPracticeSnapshot& snapshot, const CardTap& tap,
                                     const Calendar& calendar) {
  // A tap made on another revision of the snapshot is refused before any filtering or change of
  // state.
  if (snapshot.revision != tap.revision) return false;
  // One filtering serves both the stale-tap check and the step to the next
  // card: both are judged against the same instant.
  const std::vector<WidgetStudyCard> eligible = snapshot.eligibleCards(tap.at, calendar);
  const WidgetStudyCard* current = card(snapshot, eligible);
  // The tap must name the card now on show. After a tap on next moves to another card, a repeat of
  // that tap still carries the old id and is ignored.
  if (current == nullptr || current->id != tap.cardID) return false;

  revision = snapshot.revision;
  if (tap.action != CardAction::next) {
    cardID = current->id;
    revealed = tap.action == CardAction::reveal;
    return true;
  }
  // With a single eligible card there is no other to move to.
  if (eligible.size() < 2) return false;
  // `current` points into `eligible`, so its position is the pointer offset.
  const std::size_t position = static_cast<std::size_t>(current - eligible.data());
  // The step wraps around: with 3 cards, position 2 leads to (2 + 1) % 3 = 0. The new card then
  // starts with its meaning hidden.
  cardID = eligible[(position + 1) % eligible.size()].id;
  revealed = false;
  return true;
}

bool QuickPracticeInteraction::apply(const QuickPracticeSnapshot& snapshot, const CardTap& tap) {
  return apply(snapshot, tap, Calendar::current());
}

}  // namespace lc
