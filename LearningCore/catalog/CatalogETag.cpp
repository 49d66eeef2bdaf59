#include "LearningCore/catalog/CatalogETag.h"

#include <simdjson.h>

namespace lc {

bool isAcceptableETag(std::string_view etag) {
  if (etag.size() > maximumETagBytes) return false;
  // The tag is stored in the snapshot file and sent as a header value: it
  // must be text, and a line break would end the header early.
  if (etag.find_first_of("\r\n") != std::string_view::npos) return false;
  if (!simdjson::validate_utf8(etag.data(), etag.size())) return false;
  if (etag.starts_with("W/")) etag.remove_prefix(2);
  // The quotes are ASCII, so no byte of a multi-byte character can be one.
  return etag.size() >= 2 && etag.front() == '"' && etag.back() == '"' &&
         etag.substr(1, etag.size() - 2).find('"') == std::string_view::npos;
}

std::optional<std::string> acceptedETag(const std::optional<std::string>& etag) {
  if (etag && isAcceptableETag(*etag)) return etag;
  return std::nullopt;
}

}  // namespace lc
