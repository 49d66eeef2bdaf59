// What a document type must offer to be kept by a CatalogLoader: its own JSON
// form in both directions and a validation step.
//
//   struct PhraseCatalog {
//     ...
//     // Decodes the document's own JSON form; throws json::DecodingError.
//     [[nodiscard]] static PhraseCatalog decode(std::string_view json);
//     // The document's own compact JSON form (json::encode(*this)).
//     [[nodiscard]] std::string encode() const;
//     // A validated copy; throws (as a rule LearningError) when invalid.
//     [[nodiscard]] PhraseCatalog validated() const;
//   };
//   static_assert(lc::CatalogDocument<PhraseCatalog>);
//
// Documents are plain values: the loader copies them and hands them between
// threads, so all three operations must be safe to call on a const value from
// any thread. encode() must be deterministic: the same document always yields
// the same bytes, since the catalog's fingerprint is taken over them (after
// sorting object keys).
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace lc {

template <class Document>
concept CatalogDocument = std::copy_constructible<Document> && std::move_constructible<Document> &&
    requires(const Document& document, std::string_view json) {
  { Document::decode(json) } -> std::same_as<Document>;
  { document.encode() } -> std::same_as<std::string>;
  { document.validated() } -> std::same_as<Document>;
};

}  // namespace lc
