// The JSON form of SongCue (SongCue.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/songs/SongCue.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SongCue> = std::tuple{
    json::key("id", &SongCue::id),
    json::key("startMs", &SongCue::startMs),
    json::key("endMs", &SongCue::endMs),
    json::key("textEn", &SongCue::textEn),
    json::key("meaningVi", &SongCue::meaningVi),
};

}  // namespace lc
