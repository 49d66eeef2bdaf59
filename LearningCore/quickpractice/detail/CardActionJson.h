// The JSON form of CardAction (CardAction.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/CardAction.h"

namespace lc {

template <>
inline constexpr auto json::enumNames<CardAction> = cardActionRawValues;

}  // namespace lc
