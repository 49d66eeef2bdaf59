// quivo songs cache-save|cache-load: the song catalog's cache file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LearningCore/songs/detail/SongCatalogRepositoryJson.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Stores a song catalog in a cache file for an endpoint and reads it back for the same endpoint.
// Both subcommands go through SongCatalogRepository, built over the cache path, and print a
// catalog as JSON.
struct CacheArguments {
  std::filesystem::path cache;
  std::string endpoint;
  std::filesystem::path catalog;
};

// The document is decoded before the repository is used, so one that fails to decode leaves the
// cache file as it was. The output is the decoded catalog encoded again, not the input's own
// bytes.
void cacheSave(const CacheArguments& arguments) {
  const lc::SongCatalog catalog = lc::loadDocument(arguments.catalog, lc::SongCatalog::decode);
  lc::SongCatalogRepository(arguments.cache).save(catalog, arguments.endpoint);
  printJson(catalog.encode());
}

void cacheLoad(const CacheArguments& arguments) {
  const std::optional<lc::SongCatalog> catalog =
      lc::SongCatalogRepository(arguments.cache).load(arguments.endpoint);
  // An empty result is an ordinary answer: it prints JSON null and the command ends normally.
  printJson(catalog ? catalog->encode() : "null");
}

}  // namespace

void addSongCacheCommands(CLI::App& songs) {
  {
    // Allocated per subcommand, although both use the same struct, so the two sets of option
    // bindings stay apart; cache-load leaves the catalog path empty.
    auto arguments = std::make_shared<CacheArguments>();
    CLI::App* command = songs.add_subcommand(
        "cache-save", "Validate a song catalog and store it in a cache file; print the catalog");
    command->add_option("--cache", arguments->cache, "cache file")->required();
    command->add_option("--endpoint", arguments->endpoint, "backend endpoint")->required();
    command->add_option("CATALOG_FILE", arguments->catalog, "song catalog JSON file")->required();
    command->callback([arguments] { cacheSave(*arguments); });
  }
  {
    auto arguments = std::make_shared<CacheArguments>();
    CLI::App* command =
        songs.add_subcommand("cache-load", "Print the cached catalog for an endpoint, or null");
    command->add_option("--cache", arguments->cache, "cache file")->required();
    command->add_option("--endpoint", arguments->endpoint, "backend endpoint")->required();
    command->callback([arguments] { cacheLoad(*arguments); });
  }
}

}  // namespace quivo
