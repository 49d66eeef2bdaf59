// A one-file cache of the last song catalog received from the backend,
// tagged with the endpoint it came from (the rules in EndpointCache.h). A
// plain file store: no network, no state besides its path, callable from any
// thread. Two saves to one file race only at the final rename; readers see
// the old or the new file whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "LearningCore/songs/SongCatalog.h"

namespace lc {

class SongCatalogRepository {
 public:
  // The cache file document.
  struct Cache {
    std::string endpoint;  // backend base URL the catalog was received from
    SongCatalog catalog;   // validated before it was written
  };

  // Touches nothing until load or save.
  explicit SongCatalogRepository(std::filesystem::path url) : url_(std::move(url)) {}

  [[nodiscard]] const std::filesystem::path& url() const { return url_; }

  // The cached catalog for `endpoint`: nothing when there is no file or when
  // it was saved for another endpoint. A damaged file is an error
  // (LearningError::invalidContent for a catalog that breaks a rule).
  [[nodiscard]] std::optional<SongCatalog> load(std::string_view endpoint) const;

  // Validates `catalog` (LearningError::invalidContent, nothing written),
  // then replaces the file atomically with {endpoint, catalog}. Pass an
  // rvalue to spare the copy of a large catalog.
  void save(SongCatalog catalog, std::string_view endpoint) const;

 private:
  std::filesystem::path url_;
};

}  // namespace lc
