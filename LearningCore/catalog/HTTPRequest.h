// An HTTP request as the host app hands it to a catalog refresh: URL, method,
// header fields and cache policy. A plain value; the loader copies it and
// adjusts only the cache policy and the conditional headers before passing it
// to the transport.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc {

enum class HTTPCachePolicy {
  // The transport may answer from a local cache where HTTP allows it.
  useProtocolCachePolicy,
  // Every request goes to the origin; no locally cached response is used.
  reloadIgnoringLocalCacheData,
};

struct HTTPHeaderField {
  std::string name;
  std::string value;
  bool operator==(const HTTPHeaderField&) const = default;
};

struct HTTPRequest {
  std::string url;
  std::string method = "GET";
  // In the order they are sent. Field names compare without regard to ASCII
  // case, as in HTTP; setValue keeps at most one field per name.
  std::vector<HTTPHeaderField> headers = {};
  HTTPCachePolicy cachePolicy = HTTPCachePolicy::useProtocolCachePolicy;
  // Seconds the transport may wait for the server without receiving anything.
  double timeoutInterval = 60;

  // Sets field `name` to `value`, replacing every field of that name (any
  // case); a new field goes last.
  void setValue(std::string_view value, std::string_view name);
  // The value of field `name` (any case), if present.
  [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const;

  bool operator==(const HTTPRequest&) const = default;
};

}  // namespace lc
