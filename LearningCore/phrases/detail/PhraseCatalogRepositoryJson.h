// The JSON form of PhraseCatalogRepository (PhraseCatalogRepository.h): its keys as the library
// reads and writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<CachedPhraseCatalog> = std::tuple{
    json::key("endpoint", &CachedPhraseCatalog::endpoint),
    json::key("syncedAt", &CachedPhraseCatalog::syncedAt),
    json::key("catalog", &CachedPhraseCatalog::catalog),
};

}  // namespace lc
