// The catalog loader's transport as quivo and its app use it: libcurl in
// libquivo-http.so, opened on the first request that goes out, so that a
// fresh snapshot, an offline app and every other command never load it.
#pragma once

#include <stop_token>
#include <string>

#include "LearningCore/catalog/CatalogTransport.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "cli/HttpModule.h"
#include "cli/PluginLoader.h"

namespace quivo {

// The detail of a URL error as the module reported it ("URL error -1004
// (cannotConnectToHost): DETAIL"), so that it is not prefixed twice.
inline std::string urlErrorDetail(const std::string& message) {
  const auto separator = message.find("): ");
  return separator == std::string::npos ? message : message.substr(separator + 3);
}

inline lc::CatalogTransport moduleTransport() {
  return [](const lc::HTTPRequest& request, std::stop_token cancellation) {
    static const auto send =
        reinterpret_cast<HttpSendFunction>(loadPluginSymbol(httpModuleFile, httpSendSymbol));
    lc::CatalogHTTPReply reply;
    int code = 0;
    std::string message;
    switch (send(&request, &cancellation, &reply, &code, &message)) {
      case httpReplied: return reply;
      case httpURLError:
        throw lc::URLError(static_cast<lc::URLError::Code>(code), urlErrorDetail(message));
      case httpCancelled: throw lc::CancellationError();
      default: throw lc::URLError(lc::URLError::cannotConnectToHost, message);
    }
  };
}

}  // namespace quivo
