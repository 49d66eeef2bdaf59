// A one-file cache of the last phrase catalog received from the backend,
// tagged with the endpoint it came from and when it was saved (the rules in
// EndpointCache.h). A plain file store: no network, no state besides its
// path, callable from any thread. Two saves to one file race only at the
// final rename; readers see the old or the new file whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/phrases/PhraseCatalog.h"

namespace lc {

// The cache file document.
struct CachedPhraseCatalog {
  std::string endpoint;   // backend base URL the catalog was downloaded from
  Instant syncedAt = {};  // when it was saved
  PhraseCatalog catalog;  // validated before it was written

  bool operator==(const CachedPhraseCatalog&) const = default;
};

class PhraseCatalogRepository {
 public:
  // Touches nothing until load or save.
  explicit PhraseCatalogRepository(std::filesystem::path url) : url_(std::move(url)) {}

  [[nodiscard]] const std::filesystem::path& url() const { return url_; }

  // The cached record for `endpoint`: nothing when there is no file or when
  // it was saved for another endpoint. A damaged file is an error.
  [[nodiscard]] std::optional<CachedPhraseCatalog> load(std::string_view endpoint) const;

  // Validates `catalog` (LearningError, nothing written), then replaces the
  // file atomically with the record {endpoint, at, catalog} and returns it.
  CachedPhraseCatalog save(PhraseCatalog catalog, std::string_view endpoint, Instant at) const;

 private:
  std::filesystem::path url_;
};

}  // namespace lc
