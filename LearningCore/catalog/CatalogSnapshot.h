// A catalog as the loader keeps it: the validated document, the endpoint it
// came from, when the server last confirmed it, its entity tag and its
// fingerprint. An immutable value, shared between threads as
// std::shared_ptr<const CatalogSnapshot>.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "LearningCore/catalog/CatalogDocument.h"
#include "LearningCore/catalog/CatalogETag.h"
#include "LearningCore/foundation/Instant.h"

namespace lc {

template <CatalogDocument Document>
struct CatalogSnapshot {
  std::string endpoint;                                   // backend base URL it was fetched from
  std::optional<Instant> syncedAt = std::nullopt;         // last 200 or 304 from the server
  std::optional<std::string> etag = std::nullopt;         // only acceptable tags (CatalogETag.h)
  std::optional<std::string> fingerprint = std::nullopt;  // always set by the loader
  Document catalog;                                       // validated

  bool operator==(const CatalogSnapshot&) const = default;
};

// The fingerprint of a document from its JSON form: SHA-256 over the
// encoding with every object's keys sorted, as 64 lower-case hex digits.
// Throws json::DecodingError if `documentJson` is not JSON.
[[nodiscard]] std::string catalogFingerprint(std::string_view documentJson);

template <CatalogDocument Document>
struct AssembledCatalogSnapshot {
  std::shared_ptr<const CatalogSnapshot<Document>> snapshot;
  std::string catalogJson;  // the validated document's own JSON form
};

// Validates `document` and builds its snapshot: fingerprint of the validated
// copy, the tag only if acceptable. Also hands back the document's JSON form,
// which the snapshot file embeds, so it is encoded once. Throws whatever
// validated() or encode() throws. A document handed over as an rvalue is
// validated in place rather than copied.
template <CatalogDocument Document>
[[nodiscard]] AssembledCatalogSnapshot<Document> assembleCatalogSnapshot(
    Document document, std::string endpoint, std::optional<Instant> syncedAt,
    const std::optional<std::string>& etag) {
  Document valid = std::move(document).validated();
  std::string json = valid.encode();
  std::string fingerprint = catalogFingerprint(json);
  auto snapshot = std::make_shared<const CatalogSnapshot<Document>>(CatalogSnapshot<Document>{
      .endpoint = std::move(endpoint),
      .syncedAt = syncedAt,
      .etag = acceptedETag(etag),
      .fingerprint = std::move(fingerprint),
      .catalog = std::move(valid),
  });
  return {std::move(snapshot), std::move(json)};
}

}  // namespace lc
