// Shared data for the catalog loader's tests: a loader over TestCatalog,
// canned replies, and the request a host app would hand over.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/foundation/Json.h"
#include "TestCatalog.h"

namespace lc::testing {

using TestLoader = CatalogLoader<TestCatalog>;

// The second endpoint lets a test give refreshAt a different endpoint from its default, which is
// the first.
inline const std::string endpointA = "https://a.example";
inline const std::string endpointB = "https://b.example";

inline TestCatalog catalogOf(std::vector<std::string> items) {
  return TestCatalog{.items = std::move(items)};
}

// The items are encoded without being validated, so ok({""}) still builds a 200 reply: its body
// decodes, then fails TestCatalog::validated().
inline CatalogHTTPReply ok(std::vector<std::string> items,
                           std::optional<std::string> etag = std::nullopt) {
  return {
      .data = json::encode(catalogOf(std::move(items))), .status = 200, .etag = std::move(etag)};
}

// The body goes out as given, not encoded as a catalog, so it can be malformed JSON or stay empty
// beside an etag.
inline CatalogHTTPReply status(std::int64_t code, std::string body = {},
                               std::optional<std::string> etag = std::nullopt) {
  return {.data = std::move(body), .status = code, .etag = std::move(etag)};
}

inline HTTPRequest catalogRequest() {
  return {.url = "https://a.example/v1/catalog", .headers = {{"Accept", "application/json"}}};
}

// Only the endpoint field follows the last argument. With endpointB the request still carries the
// a.example URL from catalogRequest().
inline CatalogRefresh refreshAt(double at, const CatalogTransport& transport, bool force = false,
                                const std::string& endpoint = endpointA) {
  return {.endpoint = endpoint,
          .request = catalogRequest(),
          .force = force,
          .at = Instant{at},
          .transport = transport};
}

}  // namespace lc::testing
