// libquivo-http.so: quivo's HTTP transport over libcurl, opened with dlopen
// by the commands that fetch catalogs.
#include "cli/HttpModule.h"

#include <exception>
#include <type_traits>

#include "LearningCore/catalog/CurlTransport.h"
#include "LearningCore/foundation/PlatformErrors.h"

extern "C" __attribute__((visibility("default"))) int quivoHttpSend(
    const lc::HTTPRequest* request, const std::stop_token* cancellation,
    lc::CatalogHTTPReply* reply, int* urlErrorCode, std::string* message) noexcept {
  try {
    // A catalog stays where it was asked for: a redirect is not followed
    // (the loader takes it as a bad reply), and a backend that trickles
    // its answer fails within the deadline like any other failure.
    static const lc::CurlTransport transport(
        {.totalTimeout = quivo::catalogFetchDeadlineSeconds, .followRedirects = false});
    *reply = transport(*request, *cancellation);
    return quivo::httpReplied;
  } catch (const lc::URLError& error) {
    *urlErrorCode = error.code();
    *message = error.what();
    return quivo::httpURLError;
  } catch (const lc::CancellationError&) {
    return quivo::httpCancelled;
  } catch (const std::exception& error) {
    *message = error.what();
    return quivo::httpFailed;
  } catch (...) {
    *message = "unknown failure in the HTTP module";
    return quivo::httpFailed;
  }
}

// Checked here, where both sides meet: the entry point has the type quivo
// looks it up with.
static_assert(std::is_convertible_v<decltype(&quivoHttpSend), quivo::HttpSendFunction>);
