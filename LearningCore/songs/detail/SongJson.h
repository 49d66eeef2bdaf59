// The JSON form of Song (Song.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/songs/Song.h"
#include "LearningCore/songs/detail/SongCueJson.h"
#include "LearningCore/songs/detail/SongInsightJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<Song> = std::tuple{
    json::key("id", &Song::id),
    json::key("title", &Song::title),
    json::key("artist", &Song::artist),
    json::key("mediaURL", &Song::mediaURL),
    json::key("durationMs", &Song::durationMs),
    json::key("attribution", &Song::attribution),
    json::key("lyrics", &Song::lyrics),
    json::key("insights", &Song::insights),
};

}  // namespace lc
