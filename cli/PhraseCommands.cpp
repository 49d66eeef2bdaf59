// quivo phrases check|search|show|cache-save|cache-load: the phrase catalog,
// its search and its cache file, over catalog files on disk.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

lc::PhraseCatalog loadCatalog(const std::filesystem::path& file) {
  return lc::loadDocument(file, lc::PhraseCatalog::load);
}

void check(const std::filesystem::path& file) {
  const lc::PhraseCatalog catalog = loadCatalog(file);
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("topics");
  writer.value(static_cast<std::int64_t>(catalog.topics.size()));
  writer.key("phrases");
  writer.value(static_cast<std::int64_t>(catalog.phrases.size()));
  writer.endObject();
  printJson(out);
}

struct SearchArguments {
  std::filesystem::path file;
  std::string query;
  std::optional<std::string> topic;
  bool savedOnly = false;
  std::vector<std::string> bookmarks;
};

void search(const SearchArguments& arguments) {
  const lc::PhraseSearchIndex index(loadCatalog(arguments.file));
  const std::set<std::string> bookmarks(arguments.bookmarks.begin(), arguments.bookmarks.end());
  std::optional<std::string_view> topic;
  if (arguments.topic) topic = *arguments.topic;
  std::string out;
  lc::json::Writer writer(out);
  writer.beginArray();
  for (const std::size_t row : index.searchRows(arguments.query, topic, arguments.savedOnly, bookmarks)) {
    writer.value(index.phrases()[row].id);
  }
  writer.endArray();
  printJson(out);
}

void show(const std::filesystem::path& file, const std::string& id) {
  const lc::PhraseCatalog catalog = loadCatalog(file);
  const lc::Phrase* phrase = nullptr;
  for (const lc::Phrase& candidate : catalog.phrases) {
    if (candidate.id == id) {
      phrase = &candidate;
      break;
    }
  }
  if (phrase == nullptr) throw UsageError("--id: no phrase has the id \"" + id + "\"");
  // The phrase's own JSON form, extended by its derived values.
  std::string out = lc::json::encode(*phrase);
  out.pop_back();
  if (const auto url = phrase->reelURL()) {
    out += ",\"reelURL\":";
    lc::json::appendQuoted(out, *url);
  }
  if (const auto url = phrase->reelEmbedURL()) {
    out += ",\"reelEmbedURL\":";
    lc::json::appendQuoted(out, *url);
  }
  out += ",\"exampleSentence\":";
  out += lc::json::encode(phrase->exampleSentence());
  out += '}';
  printJson(out);
}

struct CacheArguments {
  std::filesystem::path cache;
  std::string endpoint;
  std::filesystem::path catalog;
  AtOption at;
};

void cacheSave(const CacheArguments& arguments) {
  const lc::Instant at = arguments.at.resolve();
  const lc::PhraseCatalog catalog = lc::loadDocument(arguments.catalog, lc::PhraseCatalog::decode);
  const lc::PhraseCatalogRepository repository(arguments.cache);
  printJson(lc::json::encode(repository.save(catalog, arguments.endpoint, at)));
}

void cacheLoad(const CacheArguments& arguments) {
  const lc::PhraseCatalogRepository repository(arguments.cache);
  const std::optional<lc::CachedPhraseCatalog> cached = repository.load(arguments.endpoint);
  printJson(cached ? lc::json::encode(*cached) : "null");
}

}  // namespace

void addPhraseCommands(CLI::App& phrases) {
  {
    auto file = std::make_shared<std::filesystem::path>();
    CLI::App* command = phrases.add_subcommand("check", "Load and check a phrase catalog; print its counts");
    command->add_option("FILE", *file, "phrase catalog JSON file")->required();
    command->callback([file] { check(*file); });
  }
  {
    auto arguments = std::make_shared<SearchArguments>();
    CLI::App* command = phrases.add_subcommand(
        "search", "Search a phrase catalog as the library screen does; print the phrase ids");
    command->add_option("FILE", arguments->file, "phrase catalog JSON file")->required();
    command->add_option("--query", arguments->query, "search text (trimmed, folded)");
    command->add_option("--topic", arguments->topic, "only phrases of this topic id");
    command->add_flag("--saved-only", arguments->savedOnly, "only bookmarked phrases");
    command->add_option("--bookmark", arguments->bookmarks, "a bookmarked phrase id (repeatable)")
        ->allow_extra_args(false);
    command->callback([arguments] { search(*arguments); });
  }
  {
    auto file = std::make_shared<std::filesystem::path>();
    auto id = std::make_shared<std::string>();
    CLI::App* command = phrases.add_subcommand(
        "show", "Print one phrase with its reel links and example sentence");
    command->add_option("FILE", *file, "phrase catalog JSON file")->required();
    command->add_option("--id", *id, "phrase id")->required();
    command->callback([file, id] { show(*file, *id); });
  }
  {
    auto arguments = std::make_shared<CacheArguments>();
    CLI::App* command = phrases.add_subcommand(
        "cache-save", "Validate a phrase catalog and store it in a cache file; print the record");
    command->add_option("--cache", arguments->cache, "cache file")->required();
    command->add_option("--endpoint", arguments->endpoint, "backend endpoint")->required();
    command->add_option("CATALOG_FILE", arguments->catalog, "phrase catalog JSON file")->required();
    arguments->at.addTo(*command);
    command->callback([arguments] { cacheSave(*arguments); });
  }
  {
    auto arguments = std::make_shared<CacheArguments>();
    CLI::App* command = phrases.add_subcommand(
        "cache-load", "Print the cached record for an endpoint, or null");
    command->add_option("--cache", arguments->cache, "cache file")->required();
    command->add_option("--endpoint", arguments->endpoint, "backend endpoint")->required();
    command->callback([arguments] { cacheLoad(*arguments); });
  }
}

}  // namespace quivo
