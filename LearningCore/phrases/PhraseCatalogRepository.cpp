#include "LearningCore/phrases/PhraseCatalogRepository.h"

#include <system_error>

#include "LearningCore/foundation/Files.h"

namespace lc {
namespace fs = std::filesystem;

std::optional<CachedPhraseCatalog> PhraseCatalogRepository::load(std::string_view endpoint) const {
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
  CachedPhraseCatalog cached = json::decode<CachedPhraseCatalog>(bytes);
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
