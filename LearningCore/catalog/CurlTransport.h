// A catalog transport over libcurl, for host apps and the quivo tool. It is
// its own library (LearningCore::HTTP), so that programs which never fetch
// catalogs, such as the widget, do not load libcurl.
//
// Each call performs one request, blocking the calling thread:
// - sends the URL, method and every header field as given, and
//   "User-Agent: LearningCore/VERSION" unless the request has its own; there
//   is no local cache, so both cache policies reach the origin;
// - only http and https, also across redirects (which are followed, at most
//   ten, unless `followRedirects` is off: then a redirect is the reply); the
//   reply describes the final response;
// - reports status, body and the ETag header of the final response; a 304
//   stays a 304;
// - stops within about a second once `cancellation` is requested (throwing
//   CancellationError);
// - gives up when connecting takes longer than `connectTimeout`, when nothing
//   arrives for the request's `timeoutInterval`, or when the whole exchange
//   exceeds `totalTimeout` (URLError timedOut);
// - refuses a body longer than `maximumBodyBytes` (URLError
//   badServerResponse).
// Failures are URLError values with the platform's codes: cannotFindHost
// (-1003), cannotConnectToHost (-1004), timedOut (-1001), badURL (-1000),
// unsupportedURL (-1002), networkConnectionLost (-1005), badServerResponse
// (-1011). Thread-safe: one transport may serve any number of threads.
#pragma once

#include <cstddef>
#include <stop_token>

#include "LearningCore/catalog/CatalogHTTPReply.h"
#include "LearningCore/catalog/CatalogTransport.h"
#include "LearningCore/catalog/HTTPRequest.h"

namespace lc {

struct CurlTransportOptions {
  double connectTimeout = 15;  // seconds
  double totalTimeout = 300;   // seconds; 0 for no limit
  std::size_t maximumBodyBytes = 64 * 1024 * 1024;
  bool followRedirects = true;
};

class CurlTransport {
 public:
  explicit CurlTransport(CurlTransportOptions options = {});

  [[nodiscard]] CatalogHTTPReply operator()(const HTTPRequest& request,
                                            std::stop_token cancellation) const;

 private:
  CurlTransportOptions options_;
};

// A CurlTransport as the loader's transport function.
[[nodiscard]] CatalogTransport makeCurlTransport(CurlTransportOptions options = {});

}  // namespace lc
