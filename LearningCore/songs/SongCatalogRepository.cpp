/*
 * Stores and reads back one song catalog through the shared endpoint cache helpers, wrapping it
 * with its endpoint in a Cache on save and moving it out again on load.
 */
#include "LearningCore/songs/SongCatalogRepository.h"

#include "LearningCore/foundation/EndpointCache.h"
#include "LearningCore/songs/detail/SongCatalogRepositoryJson.h"

namespace lc {

std::optional<SongCatalog> SongCatalogRepository::load(std::string_view endpoint) const {
  std::optional<Cache> cache = loadEndpointCache<Cache>(url_, endpoint);
  if (!cache) return std::nullopt;
  return std::move(cache->catalog);
}

void SongCatalogRepository::save(SongCatalog catalog, std::string_view endpoint) const {
  saveEndpointCache(url_, Cache{.endpoint = std::string(endpoint), .catalog = std::move(catalog)});
}

}  // namespace lc
