#include "LearningCore/songs/SongCatalogRepository.h"

#include <system_error>

#include "LearningCore/foundation/Files.h"

namespace lc {

std::optional<SongCatalog> SongCatalogRepository::load(std::string_view endpoint) const {
  // Only a missing file means "nothing cached"; anything else is a real
  // failure the host app must see.
  const std::optional<std::string> bytes = readFileIfPresent(url_);
  if (!bytes) return std::nullopt;
  Cache cache = json::decode<Cache>(*bytes);
  if (cache.endpoint != endpoint) return std::nullopt;
  cache.catalog.validate();
  return std::move(cache.catalog);
}

void SongCatalogRepository::save(const SongCatalog& catalog, std::string_view endpoint) const {
  catalog.validate();
  // Encoded field by field rather than through a Cache, so the catalog is
  // not copied just to be written.
  std::string bytes;
  json::Writer writer(bytes);
  writer.beginObject();
  writer.key("endpoint");
  writer.value(endpoint);
  writer.key("catalog");
  json::write(writer, catalog);
  writer.endObject();
  writeFileAtomically(url_, bytes);
}

}  // namespace lc
