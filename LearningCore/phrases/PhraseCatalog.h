// The phrase catalog: everyday English phrases grouped into topics, fetched
// from the backend and cached on disk. Decoding checks only the JSON shape;
// validate() checks the content rules and is the check a catalog loader or
// cache runs before accepting a document. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/catalog/CatalogDocument.h"
#include "LearningCore/phrases/Phrase.h"

namespace lc {

struct PhraseCatalog {
  std::int64_t schemaVersion = 1;   // only 1 is read
  std::vector<PhraseTopic> topics;  // in display order
  std::vector<Phrase> phrases;      // in display order

  // Decodes `bytes` (throws json::DecodingError) and returns the validated
  // catalog (throws LearningError as validate() does).
  [[nodiscard]] static PhraseCatalog load(std::string_view bytes);

  // The catalog's own JSON form, without validation: decode throws
  // json::DecodingError; encode writes keys in declaration order.
  [[nodiscard]] static PhraseCatalog decode(std::string_view json);
  [[nodiscard]] std::string encode() const;

  // Throws LearningError::unsupportedVersion for a schemaVersion other than
  // 1, else LearningError::invalidContent at the first rule that fails:
  // duplicate topic ids, duplicate phrase ids, a topic with an empty field,
  // then per phrase an id not starting with "phrase-", an unknown topicID, a
  // reel link that is present but not valid, or a blank text field. Never
  // rewrites anything.
  void validate() const;

  // The catalog unchanged when validate() passes; throws as it does. A copy
  // on an lvalue, the moved catalog on an rvalue.
  [[nodiscard]] PhraseCatalog validated() const&;
  [[nodiscard]] PhraseCatalog validated() &&;

  // The library screen's filter, in catalog order: a phrase is kept when
  // `topicID` is absent or equal to its topicID, when `savedOnly` is false or
  // its id is in `bookmarks`, and when the trimmed, normalised query is empty
  // or a substring of the phrase's search text (SearchNormalization.h).
  [[nodiscard]] std::vector<Phrase> filtered(std::string_view query,
                                             std::optional<std::string_view> topicID,
                                             bool savedOnly,
                                             const std::set<std::string>& bookmarks) const;

  bool operator==(const PhraseCatalog&) const = default;
};

static_assert(CatalogDocument<PhraseCatalog>);

}  // namespace lc
