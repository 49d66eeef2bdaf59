// The JSON form of Rating (Rating.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/Rating.h"

namespace lc {

template <>
inline constexpr auto json::enumNames<Rating> = ratingRawValues;

}  // namespace lc
