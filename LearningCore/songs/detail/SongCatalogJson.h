// The JSON form of SongCatalog (SongCatalog.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SongCatalog> = std::tuple{
    json::key("schemaVersion", &SongCatalog::schemaVersion),
    json::key("songs", &SongCatalog::songs),
    json::key("revision", &SongCatalog::revision),
};

}  // namespace lc
