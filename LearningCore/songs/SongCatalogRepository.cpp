#include "LearningCore/songs/SongCatalogRepository.h"

#include <system_error>

#include "LearningCore/foundation/Files.h"

namespace lc {
namespace fs = std::filesystem;

std::optional<SongCatalog> SongCatalogRepository::load(std::string_view endpoint) const {
  std::string bytes;
  try {
    bytes = readFile(url_);
  } catch (const fs::filesystem_error& error) {
    // Only a missing file means "nothing cached"; anything else is a real
    // failure the host app must see.
    if (error.code() == std::errc::no_such_file_or_directory ||
        error.code() == std::errc::not_a_directory) {
      return std::nullopt;
    }
    throw;
  }
  Cache cache = json::decode<Cache>(bytes);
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
