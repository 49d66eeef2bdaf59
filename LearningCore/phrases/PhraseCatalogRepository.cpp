#include "LearningCore/phrases/PhraseCatalogRepository.h"

#include <system_error>

#include "LearningCore/foundation/Files.h"

namespace lc {

std::optional<CachedPhraseCatalog> PhraseCatalogRepository::load(std::string_view endpoint) const {
  // Only a missing file means "nothing cached"; anything else is a real
  // failure the host app must see.
  const std::optional<std::string> bytes = readFileIfPresent(url_);
  if (!bytes) return std::nullopt;
  CachedPhraseCatalog cached = json::decode<CachedPhraseCatalog>(*bytes);
  if (cached.endpoint != endpoint) return std::nullopt;
  cached.catalog.validate();
  return cached;
}

CachedPhraseCatalog PhraseCatalogRepository::save(const PhraseCatalog& catalog,
                                                  std::string_view endpoint, Instant at) const {
  catalog.validate();
  CachedPhraseCatalog record{
      .endpoint = std::string(endpoint),
      .syncedAt = at,
      .catalog = catalog,
  };
  writeFileAtomically(url_, json::encode(record));
  return record;
}

}  // namespace lc
