// What a transport answers for one catalog request: the final response's
// status, body and ETag header. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lc {

struct CatalogHTTPReply {
  std::string data;                                // the response body
  std::int64_t status = 0;                         // the HTTP status code; 304 stays 304
  std::optional<std::string> etag = std::nullopt;  // the ETag header, unaltered

  bool operator==(const CatalogHTTPReply&) const = default;
};

}  // namespace lc
