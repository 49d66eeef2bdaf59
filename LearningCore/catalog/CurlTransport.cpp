/*
 * Performs one HTTP request per call, with a libcurl multi handle driving a single easy handle; a
 * multi handle's poll can be woken from another thread. The call fills in the options, then
 * alternates perform and poll until the transfer ends. Meanwhile the body and header callbacks
 * write into an Exchange local to the call, which finally becomes a reply or gives way to a
 * URLError. No handle outlives its call, and calls share only the options, the one-time
 * initialisation and the agent string.
 */
#include "LearningCore/catalog/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Version.h"

namespace lc {
namespace {

// curl_global_init must run before any other call and only once.
void initialiseCurlOnce() {
  // A local static is initialised once even when threads race here. The result is kept, so after a
  // failure each later call throws again without retrying.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) {
    throw URLError(URLError::cannotConnectToHost,
                   std::string("cannot initialise libcurl: ") + curl_easy_strerror(initialised));
  }
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Detaches the easy handle before either handle is cleaned up, as libcurl
// requires.
class Attachment {
 public:
  // When adding fails the constructor throws, so the destructor does not run and nothing is
  // detached that was never attached.
  Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      throw URLError(URLError::cannotConnectToHost, "cannot start the transfer");
    }
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  ~Attachment() { curl_multi_remove_handle(multi_, easy_); }

 private:
  CURLM* multi_;
  CURL* easy_;
};

// What the two callbacks share with the call that started the transfer. bodyTooLarge tells a body
// over the limit apart from other write errors.
struct Exchange {
  std::size_t maximumBodyBytes = 0;
  bool bodyTooLarge = false;
  std::string body;
  std::optional<std::string> etag;
};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
  }
  return true;
}

std::string_view trimmedHeaderValue(std::string_view value) {
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = value.find_last_not_of(" \t\r\n");
  return value.substr(first, last - first + 1);
}

// libcurl passes each piece of the body already decompressed, so the limit applies to the decoded
// size.
size_t receiveBody(char* data, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::size_t bytes = size * count;
  // A body of exactly the limit passes: with a limit of 10 and 8 bytes held, 2 more fit but 3 more
  // end the transfer.
  if (exchange.body.size() + bytes > exchange.maximumBodyBytes) {
    exchange.bodyTooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  exchange.body.append(data, bytes);
  return bytes;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim 1xx): only the final
    // response's headers count.
    exchange.etag.reset();
  } else if (startsWithNoCase(line, "etag:")) {
    exchange.etag = std::string(trimmedHeaderValue(line.substr(5)));
  }
  // Any other count would make libcurl abort the transfer.
  return line.size();
}

// The connect, total and low-speed limits all surface as CURLE_OPERATION_TIMEDOUT, so callers see
// timedOut for each of them.
URLError::Code urlErrorCode(CURLcode result) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLError::cannotFindHost;
    case CURLE_OPERATION_TIMEDOUT: return URLError::timedOut;
    case CURLE_URL_MALFORMAT: return URLError::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLError::unsupportedURL;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return URLError::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR: return URLError::badServerResponse;
    default:
      // Connection refused, TLS handshake and certificate failures, and
      // whatever else keeps the exchange from starting.
      return URLError::cannotConnectToHost;
  }
}

long milliseconds(double seconds) { return static_cast<long>(std::llround(seconds * 1000)); }

// curl_easy_setopt is variadic and cannot convert its argument, so the value must already have the
// type the option expects: numeric options need a long, hence 1L and not 1.
template <class Value>
void set(CURL* easy, CURLoption option, Value value) {
  if (const CURLcode result = curl_easy_setopt(easy, option, value); result != CURLE_OK) {
    throw URLError(URLError::badURL,
                   std::string("cannot prepare the request: ") + curl_easy_strerror(result));
  }
}

// The request's header fields in libcurl's form. A line break inside a name
// or value would smuggle further header lines into the request, so such a
// field is refused instead of sent.
std::unique_ptr<curl_slist, ListDeleter> headerList(const HTTPRequest& request) {
  std::unique_ptr<curl_slist, ListDeleter> list;
  for (const HTTPHeaderField& field : request.headers) {
    if (field.name.empty() || field.name.find_first_of("\r\n:") != std::string::npos ||
        field.value.find_first_of("\r\n") != std::string::npos) {
      throw URLError(URLError::badURL, "header field \"" + field.name + "\" is malformed");
    }
    // "Name;" is libcurl's spelling of a field with an empty value.
    const std::string line =
        field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
    // The append returns the list's head, which stays the same pointer after the first field.
    // Ownership is therefore released before reset, which would otherwise free the very list it is
    // given. On failure the old list is untouched and still owned.
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) throw std::bad_alloc();
    (void)list.release();
    list.reset(extended);
  }
  return list;
}

// Sent unless the request names its own User-Agent field.
const std::string& userAgent() {
  static const std::string agent = "LearningCore/" + std::string(version());
  return agent;
}

}  // namespace

CurlTransport::CurlTransport(CurlTransportOptions options) : options_(options) {}

CatalogHTTPReply CurlTransport::operator()(const HTTPRequest& request,
                                           std::stop_token cancellation) const {
  initialiseCurlOnce();
  if (cancellation.stop_requested()) throw CancellationError();

  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) throw std::bad_alloc();

  Exchange exchange{.maximumBodyBytes = options_.maximumBodyBytes};
  // Starts empty so that the error path can tell whether libcurl wrote a detailed message; if not,
  // the generic text is used.
  char problem[CURL_ERROR_SIZE] = {};
  const auto headers = headerList(request);

  CURL* handle = easy.get();
  set(handle, CURLOPT_URL, request.url.c_str());
  set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(handle, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
  set(handle, CURLOPT_MAXREDIRS, 10L);
  set(handle, CURLOPT_NOSIGNAL, 1L);
  set(handle, CURLOPT_ERRORBUFFER, problem);
  set(handle, CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
  set(handle, CURLOPT_USERAGENT, userAgent().c_str());
  // HEAD needs CURLOPT_NOBODY: a custom method name changes only the verb, and libcurl would still
  // expect a body.
  if (request.method == "GET") {
    set(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    set(handle, CURLOPT_NOBODY, 1L);
  } else {
    set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  set(handle, CURLOPT_HTTPHEADER, headers.get());
  set(handle, CURLOPT_WRITEFUNCTION, receiveBody);
  set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&exchange));
  set(handle, CURLOPT_HEADERFUNCTION, receiveHeader);
  set(handle, CURLOPT_HEADERDATA, static_cast<void*>(&exchange));
  set(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(options_.connectTimeout));
  if (options_.totalTimeout > 0) {
    set(handle, CURLOPT_TIMEOUT_MS, milliseconds(options_.totalTimeout));
  }
  // The option takes whole seconds, so fractions round up: 2.5 becomes 3 and 0.2 becomes 1, where
  // truncation would give 0 and switch the check off.
  if (request.timeoutInterval > 0) {
    // Less than one byte a second for the whole interval counts as silence.
    set(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(handle, CURLOPT_LOW_SPEED_TIME,
        std::max(1L, static_cast<long>(std::ceil(request.timeoutInterval))));
  }

  // Declared after the handles and the header list, so on every exit, a throw included, the
  // transfer is detached before any of them is freed.
  const Attachment attachment(multi.get(), handle);
  // Wakes the poll below at once when the fetch is abandoned.
  const std::stop_callback wake(cancellation, [&multi] { curl_multi_wakeup(multi.get()); });
  int running = 1;
  // Perform does not wait for the network; the poll does, for at most a second. Completion is
  // tested before cancellation, so a transfer that finished in the same step still yields its
  // result.
  while (true) {
    if (const CURLMcode step = curl_multi_perform(multi.get(), &running); step != CURLM_OK) {
      throw URLError(URLError::cannotConnectToHost, curl_multi_strerror(step));
    }
    if (running == 0) break;
    if (cancellation.stop_requested()) throw CancellationError();
    if (const CURLMcode step = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        step != CURLM_OK) {
      throw URLError(URLError::cannotConnectToHost, curl_multi_strerror(step));
    }
  }

  CURLcode result = CURLE_OK;
  int pending = 0;
  // A running count of 0 says only that the transfer ended; how it ended comes in its DONE
  // message.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  // Tested before the result, since the callback's refusal also shows as CURLE_WRITE_ERROR and
  // would lose its clearer message.
  if (exchange.bodyTooLarge) {
    throw URLError(
        URLError::badServerResponse,
        "response body larger than " + std::to_string(options_.maximumBodyBytes) + " bytes");
  }
  // Statuses such as 304 or 404 are not failures here: libcurl reports CURLE_OK for them and the
  // reply carries the status.
  if (result != CURLE_OK) {
    throw URLError(urlErrorCode(result), problem[0] != '\0' ? problem : curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return CatalogHTTPReply{
      .data = std::move(exchange.body), .status = status, .etag = std::move(exchange.etag)};
}

CatalogTransport makeCurlTransport(CurlTransportOptions options) {
  // The function holds its own copy of the transport, so it does not depend on the caller's
  // options staying alive.
  return [transport = CurlTransport(options)](const HTTPRequest& request,
                                              std::stop_token cancellation) {
    return transport(request, std::move(cancellation));
  };
}

}  // namespace lc
