// The JSON form of SongInsight (SongInsight.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/songs/SongInsight.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SongInsight> = std::tuple{
    json::key("id", &SongInsight::id),         json::key("cueID", &SongInsight::cueID),
    json::key("term", &SongInsight::term),     json::key("meaningVi", &SongInsight::meaningVi),
    json::key("noteVi", &SongInsight::noteVi),
};

}  // namespace lc
