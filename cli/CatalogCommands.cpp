// quivo catalog refresh | local: a catalog loader over a snapshot file, for
// phrase or song catalogs. refresh fetches over real HTTP through the
// libquivo-http.so module, which is opened only when a request goes out.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"
#include "cli/Commands.h"
#include "cli/HttpModule.h"
#include "cli/Options.h"
#include "cli/PluginLoader.h"

namespace quivo {
namespace {

struct CatalogOptions {
  std::string kind;
  std::string endpoint;
  std::filesystem::path snapshot;
  // refresh only
  std::string url;
  bool force = false;
  double freshFor = 0;
  double retryAfter = 0;
  AtOption at;
};

std::int64_t itemCount(const lc::PhraseCatalog& catalog) {
  return static_cast<std::int64_t>(catalog.phrases.size());
}
std::int64_t itemCount(const lc::SongCatalog& catalog) {
  return static_cast<std::int64_t>(catalog.songs.size());
}

template <class Document>
void printSummary(const std::shared_ptr<const lc::CatalogSnapshot<Document>>& snapshot) {
  if (!snapshot) {
    printJson("null");
    return;
  }
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("endpoint");
  writer.value(snapshot->endpoint);
  writer.key("syncedAt");
  if (snapshot->syncedAt) {
    writer.value(snapshot->syncedAt->seconds);
  } else {
    writer.null();
  }
  writer.key("etag");
  if (snapshot->etag) {
    writer.value(*snapshot->etag);
  } else {
    writer.null();
  }
  writer.key("fingerprint");
  if (snapshot->fingerprint) {
    writer.value(*snapshot->fingerprint);
  } else {
    writer.null();
  }
  writer.key("items");
  writer.value(itemCount(snapshot->catalog));
  writer.endObject();
  printJson(out);
}

// The detail of a URL error as the module reported it ("URL error -1004
// (cannotConnectToHost): DETAIL"), so that it is not prefixed twice.
std::string urlErrorDetail(const std::string& message) {
  const auto separator = message.find("): ");
  return separator == std::string::npos ? message : message.substr(separator + 3);
}

// The loader's transport: libcurl in libquivo-http.so, opened on the first
// request, so a fresh snapshot never loads it.
lc::CatalogTransport moduleTransport() {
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

void requireWindow(double seconds, const char* option) {
  if (!std::isfinite(seconds) || seconds < 0) {
    throw UsageError(std::string(option) + ": expected a number of seconds, 0 or more");
  }
}

template <class Document>
void refresh(const CatalogOptions& options) {
  requireWindow(options.freshFor, "--fresh-for");
  requireWindow(options.retryAfter, "--retry-after");
  const lc::Instant at = options.at.resolve();
  const auto loader =
      lc::CatalogLoader<Document>::make(options.snapshot, options.freshFor, options.retryAfter);
  lc::HTTPRequest request{.url = options.url, .headers = {{"Accept", "application/json"}}};
  printSummary<Document>(loader->refresh({.endpoint = options.endpoint,
                                          .request = std::move(request),
                                          .force = options.force,
                                          .at = at,
                                          .transport = moduleTransport()}));
}

template <class Document>
void local(const CatalogOptions& options) {
  const auto loader = lc::CatalogLoader<Document>::make(options.snapshot, 0, 0);
  printSummary<Document>(loader->local(options.endpoint));
}

void addCommonOptions(CLI::App& command, CatalogOptions& options) {
  command.add_option("--kind", options.kind, "catalog kind: phrases or songs")
      ->required()
      ->check(CLI::IsMember({"phrases", "songs"}));
  command.add_option("--endpoint", options.endpoint, "backend endpoint the catalog belongs to")
      ->required();
  command.add_option("--snapshot", options.snapshot, "the loader's snapshot file")->required();
}

}  // namespace

void addCatalogCommands(CLI::App& catalog) {
  auto refreshOptions = std::make_shared<CatalogOptions>();
  CLI::App* refreshCommand = catalog.add_subcommand(
      "refresh", "Refresh a catalog over HTTP (conditionally) and print its summary");
  addCommonOptions(*refreshCommand, *refreshOptions);
  refreshCommand->add_option("--url", refreshOptions->url, "the catalog's HTTP(S) address")
      ->required();
  refreshCommand->add_flag("--force", refreshOptions->force,
                           "reload from the server, ignoring freshness and the retry window");
  refreshCommand
      ->add_option("--fresh-for", refreshOptions->freshFor,
                   "seconds a synced snapshot is served without asking the server")
      ->capture_default_str();
  refreshCommand
      ->add_option("--retry-after", refreshOptions->retryAfter,
                   "seconds after a failure during which unforced refreshes fail at once")
      ->capture_default_str();
  refreshOptions->at.addTo(*refreshCommand);
  refreshCommand->callback([refreshOptions] {
    if (refreshOptions->kind == "phrases") {
      refresh<lc::PhraseCatalog>(*refreshOptions);
    } else {
      refresh<lc::SongCatalog>(*refreshOptions);
    }
  });

  auto localOptions = std::make_shared<CatalogOptions>();
  CLI::App* localCommand = catalog.add_subcommand(
      "local", "Print the summary of the snapshot file for an endpoint, or null");
  addCommonOptions(*localCommand, *localOptions);
  localCommand->callback([localOptions] {
    if (localOptions->kind == "phrases") {
      local<lc::PhraseCatalog>(*localOptions);
    } else {
      local<lc::SongCatalog>(*localOptions);
    }
  });
}

}  // namespace quivo
