// The snapshot file of a catalog loader: the last good catalog with the
// endpoint it came from, when the server last confirmed it, its entity tag
// and fingerprint. This is the document's envelope; the catalog itself stays
// in its own JSON form, which only the document type knows how to read.
//
//   {"endpoint":"https://api.example","syncedAt":787000000,"etag":"\"v7\"",
//    "fingerprint":"3a7b…","catalog":{…}}
//
// "endpoint" and "catalog" (an object) are required; the other keys are
// optional (absent or null reads as none) and left out when empty. Other keys
// are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Instant.h"

namespace lc {

struct CatalogSnapshotFile {
  std::string endpoint;
  std::optional<Instant> syncedAt = std::nullopt;
  std::optional<std::string> etag = std::nullopt;
  std::optional<std::string> fingerprint = std::nullopt;
  std::string catalog;  // the catalog's own JSON form, an object

  // The compact file bytes; `catalog` is embedded as it is.
  [[nodiscard]] std::string encode() const;
  // Throws json::DecodingError naming the key at fault. `catalog` comes back
  // as compact JSON text equivalent to the stored object.
  [[nodiscard]] static CatalogSnapshotFile decode(std::string_view bytes);

  bool operator==(const CatalogSnapshotFile&) const = default;
};

}  // namespace lc
