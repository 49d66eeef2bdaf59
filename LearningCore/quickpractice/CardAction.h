// What a tap on one of the widget's card buttons asks for: show the card's
// meaning, hide it, or move on to the next card. A button's intent carries the
// action as its raw name ("reveal", "hide", "next"); any other text, in any
// other letter case, is no action.
#pragma once

#include <optional>
#include <string_view>

#include "LearningCore/foundation/RawValues.h"

namespace lc {

enum class CardAction { reveal, hide, next };

// Each action's raw name, in the order above.
inline constexpr RawValueTable<CardAction, 3> cardActionRawValues = {{
    {CardAction::reveal, "reveal"},
    {CardAction::hide, "hide"},
    {CardAction::next, "next"},
}};

// The raw name: "reveal", "hide" or "next".
[[nodiscard]] constexpr std::string_view rawValue(CardAction action) {
  return rawValueIn(cardActionRawValues, action);
}

// The action named exactly `rawValue` (case-sensitive), or nothing.
[[nodiscard]] constexpr std::optional<CardAction> cardActionFromRawValue(
    std::string_view rawValue) {
  return valueFromRawIn(cardActionRawValues, rawValue);
}

}  // namespace lc
