// quivo catalog refresh | local | publish: a catalog loader over a snapshot
// file, for phrase or song catalogs, and the files a static web server serves
// them from. refresh fetches over real HTTP through the libquivo-http.so
// module, which is opened only when a request goes out.

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/foundation/FileMode.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "cli/CatalogChecks.h"
#include "cli/Commands.h"
#include "cli/ModuleTransport.h"
#include "cli/Options.h"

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

// --- publish ------------------------------------------------------------------
//
// What is published is each catalog's own compact JSON form, the bytes a
// client's decoder reads back to the same catalog: an edit that changes only
// the layout of the author's file, its byte-order mark or keys no client
// reads leaves the published file, its entity tag and its fingerprint as
// they were, so no client downloads it again.

struct PublishOptions {
  std::optional<std::filesystem::path> phrases;
  std::optional<std::filesystem::path> songs;
  std::filesystem::path out;
};

// Whether `file` holds exactly `bytes` (false when it cannot be read).
bool holds(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size != bytes.size()) return false;
  try {
    return lc::readFile(file) == bytes;
  } catch (const std::exception&) {
    return false;
  }
}

// Static servers derive a file's entity tag from its modification time in
// whole seconds and its size (nginx does). A replacement of the same size
// written within the same second as the file it replaces would keep the tag,
// and clients holding the old bytes would be told by 304 that they are
// current. Such a write waits for the next second of the clock the file
// system stamps files with.
void waitForANewTag(const std::filesystem::path& file, std::size_t newSize) {
  struct stat old {};
  if (::stat(file.c_str(), &old) != 0 || static_cast<std::size_t>(old.st_size) != newSize) return;
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec != old.st_mtim.tv_sec) return;
    std::this_thread::sleep_for(std::chrono::nanoseconds(1'000'000'000 - now.tv_nsec));
  }
}

void publish(const PublishOptions& options) {
  if (!options.phrases && !options.songs) {
    throw UsageError("catalog publish: give --phrases FILE, --songs FILE or both");
  }
  // Every catalog passes its checks before any file is written.
  const StrictOption lenient;
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  if (options.phrases) {
    files.emplace_back(options.out / "phrases.json",
                       checkedPhraseCatalog(*options.phrases, lenient).encode());
  }
  if (options.songs) {
    files.emplace_back(options.out / "songs.json",
                       checkedSongCatalog(*options.songs, lenient).encode());
  }
  std::vector<std::string> written;
  std::vector<std::string> kept;
  for (const auto& [file, bytes] : files) {
    if (holds(file, bytes)) {
      kept.push_back(file.string());
      continue;
    }
    waitForANewTag(file, bytes.size());
    using std::filesystem::perms;
    lc::writeFileAtomically(
        file, bytes,
        perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    written.push_back(file.string());
  }
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  for (const auto& [name, list] : {std::pair{"written", &written}, std::pair{"kept", &kept}}) {
    writer.key(name);
    writer.beginArray();
    for (const std::string& file : *list) writer.value(file);
    writer.endArray();
  }
  writer.endObject();
  printJson(out);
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

  auto publishOptions = std::make_shared<PublishOptions>();
  CLI::App* publishCommand = catalog.add_subcommand(
      "publish",
      "Check catalogs and write them to DIR/phrases.json and DIR/songs.json for a web server, "
      "leaving unchanged files untouched");
  publishCommand->add_option("--phrases", publishOptions->phrases, "phrase catalog JSON file");
  publishCommand->add_option("--songs", publishOptions->songs, "song catalog JSON file");
  publishCommand->add_option("--out", publishOptions->out, "the directory the server serves")
      ->required();
  publishCommand->callback([publishOptions] { publish(*publishOptions); });
}

}  // namespace quivo
