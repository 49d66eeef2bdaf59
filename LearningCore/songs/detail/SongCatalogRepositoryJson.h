// The JSON form of SongCatalogRepository (SongCatalogRepository.h): its keys as the library reads
// and writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SongCatalogRepository::Cache> = std::tuple{
    json::key("endpoint", &SongCatalogRepository::Cache::endpoint),
    json::key("catalog", &SongCatalogRepository::Cache::catalog),
};

}  // namespace lc
