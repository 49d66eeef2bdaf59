// The interface of libquivo-http.so, the module that carries quivo's libcurl
// transport, so that quivo itself never links libcurl. The module exports one
// plain C entry point; no exception crosses it: errors come back as an
// outcome code with the URL error's code and text.
#pragma once

#include <stop_token>
#include <string>

#include "LearningCore/catalog/CatalogHTTPReply.h"
#include "LearningCore/catalog/HTTPRequest.h"

namespace quivo {

inline constexpr const char* httpModuleFile = "libquivo-http.so";
inline constexpr const char* httpSendSymbol = "quivoHttpSend";

// The longest one catalog request may take, connecting included; the
// transport follows no redirect.
inline constexpr double catalogFetchDeadlineSeconds = 30;

enum HttpSendOutcome : int {
  httpReplied = 0,    // *reply holds the response
  httpURLError = 1,   // *urlErrorCode and *message describe an lc::URLError
  httpCancelled = 2,  // the request was cancelled
  httpFailed = 3,     // any other failure, described by *message
};

// Sends `request` and waits for the reply; returns an HttpSendOutcome.
using HttpSendFunction = int (*)(const lc::HTTPRequest* request,
                                 const std::stop_token* cancellation, lc::CatalogHTTPReply* reply,
                                 int* urlErrorCode, std::string* message);

}  // namespace quivo
