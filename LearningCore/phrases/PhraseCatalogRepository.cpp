/*
 * Keeps a phrase catalog cached at one location, stored together with its endpoint and sync time.
 */
#include "LearningCore/phrases/PhraseCatalogRepository.h"

#include "LearningCore/foundation/EndpointCache.h"
#include "LearningCore/phrases/detail/PhraseCatalogRepositoryJson.h"

namespace lc {

std::optional<CachedPhraseCatalog> PhraseCatalogRepository::load(std::string_view endpoint) const {
  return loadEndpointCache<CachedPhraseCatalog>(url_, endpoint);
}

CachedPhraseCatalog PhraseCatalogRepository::save(PhraseCatalog catalog, std::string_view endpoint,
                                                  Instant at) const {
  CachedPhraseCatalog record{
      .endpoint = std::string(endpoint),
      .syncedAt = at,
      .catalog = std::move(catalog),
  };
  // The record is returned only after this call completes; if it throws, the caller gets no
  // record.
  saveEndpointCache(url_, record);
  return record;
}

}  // namespace lc
