// The widget's own state (widget-interaction.json): which card of the current
// snapshot is shown and whether its meaning is revealed. It belongs to the
// snapshot whose revision it carries; against any other snapshot it is stale
// and the widget shows the first eligible card, hidden. Button taps carry the
// revision and card id the widget was drawn with, so a tap on an outdated
// picture changes nothing. A plain value; no operation fails.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/CardAction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"

namespace lc {

// One tap on a card button: the snapshot revision and card the button was
// drawn for, what it asks for, and when it is handled. The views refer to
// the caller's strings for the length of the call.
struct CardTap {
  std::string_view revision;
  std::string_view cardID;
  CardAction action = CardAction::next;
  Instant at = {};
};

struct QuickPracticeInteraction {
  std::string revision;                              // the snapshot's revision
  std::optional<std::string> cardID = std::nullopt;  // the card shown
  bool revealed = false;                             // its meaning is shown

  // The card to show at `at`: the interaction's card when the revisions
  // match and that card is eligible, else the first eligible card; nothing
  // when no card is eligible. Day boundaries come from `calendar`; the
  // overloads without one use Calendar::current(), as the widget does.
  [[nodiscard]] std::optional<WidgetStudyCard> card(const QuickPracticeSnapshot& in, Instant at,
                                                    const Calendar& calendar) const;
  [[nodiscard]] std::optional<WidgetStudyCard> card(const QuickPracticeSnapshot& in,
                                                    Instant at) const;

  // Whether to show the meaning of that card: only when the revisions match
  // and cardID names the card shown (absent matches only when no card is
  // shown).
  [[nodiscard]] bool isRevealed(const QuickPracticeSnapshot& in, Instant at,
                                const Calendar& calendar) const;
  [[nodiscard]] bool isRevealed(const QuickPracticeSnapshot& in, Instant at) const;

  // The same two answers over eligible cards the caller already has
  // (in.eligibleCards(at, calendar)), so one entry filters the cards once.
  // The returned pointer points into `eligible`.
  [[nodiscard]] const WidgetStudyCard* card(const QuickPracticeSnapshot& in,
                                            std::span<const WidgetStudyCard> eligible) const;
  [[nodiscard]] bool isRevealed(const QuickPracticeSnapshot& in,
                                std::span<const WidgetStudyCard> eligible) const;

  // Applies a button tap drawn with tap.revision and tap.cardID, judged at
  // tap.at: reveal shows the meaning, hide hides it, next moves to the next
  // eligible card (after the last comes the first) with the meaning hidden.
  // Answers whether the interaction changed. Declines, answering false, when
  // the snapshot's revision is not tap.revision, when no card is shown, when
  // the card shown is not tap.cardID, or for next with fewer than two
  // eligible cards; a declined tap may still have set `revision`, and callers
  // discard the value (nothing to write).
  bool apply(const QuickPracticeSnapshot& snapshot, const CardTap& tap, const Calendar& calendar);
  bool apply(const QuickPracticeSnapshot& snapshot, const CardTap& tap);

  bool operator==(const QuickPracticeInteraction&) const = default;
};

}  // namespace lc
