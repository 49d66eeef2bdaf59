// quivo phrases check|search|show|cache-save|cache-load: the phrase catalog,
// its search and its cache file, over catalog files on disk.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LearningCore/foundation/AuthoringWarnings.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/phrases/detail/PhraseCatalogRepositoryJson.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "cli/CatalogChecks.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Loads without the authoring warnings that checkedPhraseCatalog reports; search and show read
// their catalogs this way.
lc::PhraseCatalog loadCatalog(const std::filesystem::path& file) {
  return lc::loadDocument(file, lc::PhraseCatalog::load);
}

struct CheckArguments {
  std::filesystem::path file;
  FormatOption format;
  StrictOption strict;
};

// The checking happens in checkedPhraseCatalog, which throws for a bad document and, under
// --strict, for warnings. Everything after that call therefore runs only for a catalog that
// passed, and just prints its counts.
void check(const CheckArguments& arguments) {
  const lc::PhraseCatalog catalog = checkedPhraseCatalog(arguments.file, arguments.strict);
  if (arguments.format.text()) {
    std::string out = arguments.file.string() + ": passed every check\n  " +
                      std::to_string(catalog.topics.size()) + " topics, " +
                      std::to_string(catalog.phrases.size()) + " phrases\n";
    for (const lc::PhraseTopic& topic : catalog.topics) {
      // Counts by scanning the phrases once per topic, so a topic without phrases is still listed,
      // with (0).
      const auto count = std::ranges::count(catalog.phrases, topic.id, &lc::Phrase::topicID);
      out += "  " + topic.id + ": " + topic.titleVi + " (" + std::to_string(count) + ")\n";
    }
    printText(out);
    return;
  }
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

// One phrase as people read it.
std::string phraseText(const lc::Phrase& phrase) {
  std::string out = phrase.textEn + "  (" + phrase.topicID + ")\n  " + phrase.meaningVi + "\n  " +
                    phrase.usageVi + "\n  " + phrase.exampleEn + "\n  " + phrase.exampleVi +
                    "\n  " + phrase.sourceLesson + "\n";
  if (const auto url = phrase.reelURL()) out += "  reel: " + *url + "\n";
  return out;
}

struct SearchArguments {
  std::filesystem::path file;
  std::string query;
  std::optional<std::string> topic;
  bool savedOnly = false;
  std::vector<std::string> bookmarks;
  FormatOption format;
  StrictOption strict;
};

// Filters the catalog through PhraseSearchIndex. The index answers with row numbers that are
// looked up in index.phrases(), so ids and texts must be read from there and not from
// catalog.phrases. The rows are printed in the order the index returned them.
void search(const SearchArguments& arguments) {
  const lc::PhraseCatalog catalog = loadCatalog(arguments.file);
  // An unknown topic id is only a warning: without --strict the search still runs with it, while
  // with --strict report throws and nothing is printed to stdout.
  if (arguments.topic && std::ranges::find(catalog.topics, *arguments.topic,
                                           &lc::PhraseTopic::id) == catalog.topics.end()) {
    arguments.strict.report({"--topic \"" + *arguments.topic + "\" names no topic of the catalog"});
  }
  const lc::PhraseSearchIndex index(catalog);
  // The set drops ids that were given more than once.
  const std::set<std::string> bookmarks(arguments.bookmarks.begin(), arguments.bookmarks.end());
  // A view into arguments.topic, which lives as long as this call. When --topic was not given it
  // stays nullopt, which is different from filtering by an empty id.
  std::optional<std::string_view> topic;
  if (arguments.topic) topic = *arguments.topic;
  const std::vector<std::size_t> rows =
      index.searchRows(arguments.query, topic, arguments.savedOnly, bookmarks);
  if (arguments.format.text()) {
    std::string out = std::to_string(rows.size()) + (rows.size() == 1 ? " phrase\n" : " phrases\n");
    for (const std::size_t row : rows) {
      out += "\n" + index.phrases()[row].id + "\n" + phraseText(index.phrases()[row]);
    }
    printText(out);
    return;
  }
  std::string out;
  lc::json::Writer writer(out);
  writer.beginArray();
  for (const std::size_t row : rows) writer.value(index.phrases()[row].id);
  writer.endArray();
  printJson(out);
}

// Prints the first phrase whose id matches exactly; an unknown id is a usage error. The pointer
// found by the loop refers into catalog, so catalog must stay alive and unchanged until the output
// is built.
void show(const std::filesystem::path& file, const std::string& id, const FormatOption& format) {
  const lc::PhraseCatalog catalog = loadCatalog(file);
  const lc::Phrase* phrase = nullptr;
  for (const lc::Phrase& candidate : catalog.phrases) {
    if (candidate.id == id) {
      phrase = &candidate;
      break;
    }
  }
  if (phrase == nullptr) throw UsageError("--id: no phrase has the id \"" + id + "\"");
  if (format.text()) {
    printText(phraseText(*phrase));
    return;
  }
  // The phrase's own JSON form, extended by its derived values.
  std::string out = lc::json::encode(*phrase);
  // Removes the closing brace of the encoded object so that more members can follow; the last
  // append puts it back. This relies on encode ending in a bare '}' and on the object having at
  // least one member, because each addition starts with a comma: {"id":"a"} grows into
  // {"id":"a","exampleSentence":...}.
  out.pop_back();
  // A phrase without a reel link gets no key at all, rather than a null value.
  if (const auto url = phrase->reelURL()) {
    out += ",\"reelURL\":";
    lc::json::appendQuoted(out, *url);
  }
  if (const auto url = phrase->reelEmbedURL()) {
    out += ",\"reelEmbedURL\":";
    lc::json::appendQuoted(out, *url);
  }
  out += ",\"exampleSentence\":";
  // The sentence is already encoded as JSON and goes in as it is, while the links above are plain
  // strings that need quoting.
  out += lc::json::encode(phrase->exampleSentence());
  out += '}';
  printJson(out);
}

// Shared by cache-save and cache-load; cache-load registers neither the catalog nor --at and
// leaves both at their defaults.
struct CacheArguments {
  std::filesystem::path cache;
  std::string endpoint;
  std::filesystem::path catalog;
  AtOption at;
};

// The instant is resolved first, so a bad --at is refused before the catalog is read or the cache
// is touched. What gets printed is the record that save returns, not the input catalog.
void cacheSave(const CacheArguments& arguments) {
  const lc::Instant at = arguments.at.resolve();
  const lc::PhraseCatalog catalog = lc::loadDocument(arguments.catalog, lc::PhraseCatalog::decode);
  const lc::PhraseCatalogRepository repository(arguments.cache);
  printJson(lc::json::encode(repository.save(catalog, arguments.endpoint, at)));
}

void cacheLoad(const CacheArguments& arguments) {
  const lc::PhraseCatalogRepository repository(arguments.cache);
  const std::optional<lc::CachedPhraseCatalog> cached = repository.load(arguments.endpoint);
  // Having no record for the endpoint is a normal answer, printed as null, and not an error.
  printJson(cached ? lc::json::encode(*cached) : "null");
}

}  // namespace

// Reads the file once and uses the same bytes for decoding and for the warnings, so both judge the
// same content even if the file changes meanwhile. Decoding comes first: an invalid document fails
// with its own error before any warning is printed. The warning scan gets the keys of all three
// catalog types, and the text without its byte order mark.
lc::PhraseCatalog checkedPhraseCatalog(const std::filesystem::path& file,
                                       const StrictOption& strict) {
  const std::string bytes = lc::readFile(file);
  lc::PhraseCatalog catalog = lc::decodeDocument(file, bytes, lc::PhraseCatalog::load);
  strict.report(lc::authoring::documentWarnings(
      lc::withoutByteOrderMark(bytes),
      lc::authoring::keysOf<lc::PhraseCatalog, lc::PhraseTopic, lc::Phrase>()));
  return catalog;
}

// Registers the subcommands. The callbacks run during the parse, after this function has returned,
// so each block keeps its arguments in a shared_ptr that the callback copies; locals would leave
// CLI11 writing to dead objects.
void addPhraseCommands(CLI::App& phrases) {
  {
    auto arguments = std::make_shared<CheckArguments>();
    CLI::App* command =
        phrases.add_subcommand("check", "Load and check a phrase catalog; print its counts");
    command->add_option("FILE", arguments->file, "phrase catalog JSON file")->required();
    arguments->format.addTo(*command);
    arguments->strict.addTo(*command);
    command->callback([arguments] { check(*arguments); });
  }
  {
    auto arguments = std::make_shared<SearchArguments>();
    CLI::App* command = phrases.add_subcommand(
        "search", "Search a phrase catalog as the library screen does; print the phrase ids");
    command->add_option("FILE", arguments->file, "phrase catalog JSON file")->required();
    command->add_option("--query", arguments->query, "search text (trimmed, folded)");
    command->add_option("--topic", arguments->topic, "only phrases of this topic id");
    command->add_flag("--saved-only", arguments->savedOnly, "only bookmarked phrases");
    // Each --bookmark takes exactly one value. A vector option would otherwise go on collecting,
    // and in "--bookmark a FILE" it would take the file name as a second bookmark.
    command->add_option("--bookmark", arguments->bookmarks, "a bookmarked phrase id (repeatable)")
        ->allow_extra_args(false);
    arguments->format.addTo(*command);
    arguments->strict.addTo(*command);
    command->callback([arguments] { search(*arguments); });
  }
  {
    auto file = std::make_shared<std::filesystem::path>();
    auto id = std::make_shared<std::string>();
    auto format = std::make_shared<FormatOption>();
    CLI::App* command =
        phrases.add_subcommand("show", "Print one phrase with its reel links and example sentence");
    command->add_option("FILE", *file, "phrase catalog JSON file")->required();
    command->add_option("--id", *id, "phrase id")->required();
    format->addTo(*command);
    command->callback([file, id, format] { show(*file, *id, *format); });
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
    CLI::App* command =
        phrases.add_subcommand("cache-load", "Print the cached record for an endpoint, or null");
    command->add_option("--cache", arguments->cache, "cache file")->required();
    command->add_option("--endpoint", arguments->endpoint, "backend endpoint")->required();
    command->callback([arguments] { cacheLoad(*arguments); });
  }
}

}  // namespace quivo
