// The card order, the eligible cards and the card shown, written once for
// any card record with the fields of WidgetStudyCard (`id`, `wordID` and
// `dueAt`, the texts as std::string or as views): QuickPracticeSnapshot and
// QuickPracticeInteraction answer through these for their own cards, and the
// widget for the cards it reads in place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"

namespace lc::detail {

// 0: due, 1: never reviewed, 2: due later.
template <class Card>
int cardGroup(const Card& card, Instant now) {
  if (!card.dueAt) return 1;
  return *card.dueAt <= now ? 0 : 2;
}

// CardOrder's strict weak ordering. Ids compare as bytes, unsigned, which
// for UTF-8 is code point order.
template <class Card>
bool cardBefore(const Card& a, const Card& b, Instant now) {
  const std::string_view idA = a.id;
  const std::string_view idB = b.id;
  return std::forward_as_tuple(cardGroup(a, now), a.dueAt.value_or(now), idA) <
         std::forward_as_tuple(cardGroup(b, now), b.dueAt.value_or(now), idB);
}

// The cards that may be practised at `at`, in card order, as pointers into
// `cards` (QuickPracticeSnapshot::eligibleCards); `allowance` is what the
// day's goal still allows of never-reviewed word cards.
template <class Card>
std::vector<const Card*> eligibleCards(std::span<const Card> cards, Instant at,
                                       std::int64_t allowance) {
  std::vector<const Card*> order;
  order.reserve(cards.size());
  for (const Card& card : cards) order.push_back(&card);
  std::sort(order.begin(), order.end(),
            [at](const Card* a, const Card* b) { return cardBefore(*a, *b, at); });
  std::vector<const Card*> eligible;
  eligible.reserve(order.size());
  for (const Card* card : order) {
    if (card->dueAt) {
      if (*card->dueAt <= at) eligible.push_back(card);
    } else if (!card->wordID) {
      eligible.push_back(card);  // a saved insight: never limited by the goal
    } else if (allowance > 0) {
      eligible.push_back(card);
      --allowance;
    }
  }
  return eligible;
}

template <class Card>
const Card& cardOf(const Card& card) {
  return card;
}
template <class Card>
const Card& cardOf(const Card* card) {
  return *card;
}

// The element of `eligible` (cards, or pointers to cards) to show for
// `interaction` in the snapshot of `revision` (QuickPracticeInteraction::card).
template <class Element>
const Element* shownCard(const QuickPracticeInteraction& interaction, std::string_view revision,
                         std::span<const Element> eligible) {
  if (eligible.empty()) return nullptr;
  if (interaction.revision == revision && interaction.cardID) {
    const std::string_view wanted = *interaction.cardID;
    const auto found = std::find_if(eligible.begin(), eligible.end(), [&](const Element& e) {
      return std::string_view(cardOf(e).id) == wanted;
    });
    if (found != eligible.end()) return &*found;
  }
  return &eligible.front();
}

// Whether the card shown is revealed (QuickPracticeInteraction::isRevealed).
template <class Element>
bool shownRevealed(const QuickPracticeInteraction& interaction, std::string_view revision,
                   std::span<const Element> eligible) {
  if (interaction.revision != revision) return false;
  const Element* current = shownCard(interaction, revision, eligible);
  if (current == nullptr) return !interaction.cardID && interaction.revealed;
  return interaction.cardID && std::string_view(*interaction.cardID) == cardOf(*current).id &&
         interaction.revealed;
}

}  // namespace lc::detail
