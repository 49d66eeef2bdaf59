// The JSON form of ReviewEvent (ReviewEvent.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/ReviewEvent.h"
#include "LearningCore/scheduling/detail/RatingJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<ReviewEvent> = std::tuple{
    json::key("id", &ReviewEvent::id),         json::key("wordID", &ReviewEvent::wordID),
    json::key("at", &ReviewEvent::at),         json::key("rating", &ReviewEvent::rating),
    json::key("wasNew", &ReviewEvent::wasNew), json::key("wasDue", &ReviewEvent::wasDue),
};

}  // namespace lc
