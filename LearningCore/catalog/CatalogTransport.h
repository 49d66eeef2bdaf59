// The function that performs a catalog request for the loader. The host app
// supplies it (LearningCore never opens a connection itself; CurlTransport of
// the LearningCore::HTTP library is one ready-made choice).
//
// Contract:
// - It is called on the loader's fetch thread, never on the caller's, so it
//   must be callable from any thread; it blocks until the reply is complete.
// - The request is sent as given: URL, method, every header field, and the
//   cache policy (reloadIgnoringLocalCacheData means no locally cached
//   response may be used).
// - The reply carries the final response's status (a 304 stays a 304, never
//   the cached body), its body and its ETag header.
// - `cancellation` is requested when the loader abandons the fetch (an
//   endpoint switch); a transport should then stop soon, typically by
//   throwing CancellationError. Its result is ignored after that anyway.
// - It may throw anything; the error reaches the refresh's callers unchanged.
#pragma once

#include <functional>
#include <stop_token>

#include "LearningCore/catalog/CatalogHTTPReply.h"
#include "LearningCore/catalog/HTTPRequest.h"

namespace lc {

using CatalogTransport =
    std::function<CatalogHTTPReply(const HTTPRequest& request, std::stop_token cancellation)>;

}  // namespace lc
