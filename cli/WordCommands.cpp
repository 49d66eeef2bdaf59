// quivo words search | show: the vocabulary screen's search over a content
// bundle, and one word of it.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/library/VocabularySearchIndex.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Searches the words of a content bundle, or shows one of them by id. Both commands load the
// bundle from the given file on each run. Search first warns about filters that match nothing,
// then moves the words into an index, asks it for matching rows and prints ids as JSON or full
// entries as text. Show looks up a single id and treats a missing one as a usage error. Each
// command has its own argument struct, filled during parsing and read by its callback.
struct SearchArguments {
  std::filesystem::path file;
  FormatOption format;
  StrictOption strict;
  std::string query;
  std::string level;
  std::string category;
  bool savedOnly = false;
  std::vector<std::string> bookmarks;
};

// One word as people read it.
std::string wordText(const lc::Word& word) {
  // The headword line is followed by three lines indented by two spaces, and the text ends in a
  // newline, so callers add none.
  return word.headword + "  " + word.ipaUS + "  (" + word.partOfSpeech + ", " + word.level + ", " +
         word.topicId + ")\n  " + word.meaningVi + "\n  " + word.exampleEn + "\n  " +
         word.exampleVi + "\n";
}

void search(const SearchArguments& arguments) {
  // Not const, because the words are moved out of it further down.
  lc::ContentBundle bundle = lc::loadDocument(arguments.file, lc::ContentBundle::load);
  // A filter that names nothing in the bundle finds nothing: probably a typo.
  std::vector<std::string> warnings;
  // The comparison is exact, so "a1" warns when the bundle only has "A1". This has to run while
  // bundle.words is still filled.
  if (!arguments.level.empty() && std::ranges::none_of(bundle.words, [&](const lc::Word& w) {
        return w.level == arguments.level;
      })) {
    warnings.push_back("--level \"" + arguments.level +
                       "\" is the level of no word (A1, A2, B1, B2)");
  }
  // Looks in the topic list, not at the words: a topic that exists but has no words gives no
  // warning.
  if (!arguments.category.empty() &&
      std::ranges::none_of(bundle.vocabularyTopics, [&](const lc::VocabularyTopic& topic) {
        return topic.id == arguments.category;
      })) {
    warnings.push_back("--category \"" + arguments.category + "\" names no vocabulary topic");
  }
  arguments.strict.report(warnings);

  // From here on bundle.words must not be read; the words are reached through index.words().
  const lc::VocabularySearchIndex index(std::move(bundle.words));
  // The set folds repeated ids into one. Ids are not compared with the bundle, so an unknown one
  // draws no warning.
  const std::set<std::string> bookmarks(arguments.bookmarks.begin(), arguments.bookmarks.end());
  // The results are positions in index.words(), not ids, and mean something only together with
  // this index.
  const std::vector<std::size_t> rows = index.searchRows(
      arguments.query, arguments.level, arguments.category, arguments.savedOnly, bookmarks);
  if (arguments.format.text()) {
    // Only exactly one match takes the singular; no match prints "0 words".
    std::string out = std::to_string(rows.size()) + (rows.size() == 1 ? " word\n" : " words\n");
    for (const std::size_t row : rows) {
      out += "\n" + index.words()[row].id + "\n" + wordText(index.words()[row]);
    }
    printText(out);
    return;
  }
  std::string out;
  lc::json::Writer writer(out);
  writer.beginArray();
  // JSON output holds just the ids, in the order the search returned them. No match gives an empty
  // array.
  for (const std::size_t row : rows) writer.value(index.words()[row].id);
  writer.endArray();
  printJson(out);
}

struct ShowArguments {
  std::filesystem::path file;
  std::string id;
  FormatOption format;
};

void show(const ShowArguments& arguments) {
  const lc::ContentBundle bundle = lc::loadDocument(arguments.file, lc::ContentBundle::load);
  // Compares the id exactly through a projection on Word::id. If two words shared an id, the first
  // in the bundle would be shown.
  const auto word = std::ranges::find(bundle.words, arguments.id, &lc::Word::id);
  if (word == bundle.words.end()) {
    throw UsageError("--id: no word has the id \"" + arguments.id + "\"");
  }
  if (arguments.format.text()) {
    printText(wordText(*word));
  } else {
    printJson(lc::json::encode(*word));
  }
}

}  // namespace

void addWordCommands(CLI::App& words) {
  // Held by a shared pointer, since the callback runs during parsing, after this function has
  // returned.
  auto arguments = std::make_shared<SearchArguments>();
  CLI::App* command = words.add_subcommand(
      "search", "Search the words of a content bundle as the vocabulary screen does; print ids");
  command->add_option("CONTENT_FILE", arguments->file, "content bundle JSON file")->required();
  command->add_option("--query", arguments->query,
                      "search text, folded with the current locale and not trimmed");
  command->add_option("--level", arguments->level, "only words of this level (A1, A2, B1, B2)");
  command->add_option("--category", arguments->category, "only words of this vocabulary topic id");
  command->add_flag("--saved-only", arguments->savedOnly, "only bookmarked words");
  // Each --bookmark takes one value. Without this limit a list option would go on taking words,
  // and in "--bookmark w1 content.json" the file name would be read as a second bookmark.
  command->add_option("--bookmark", arguments->bookmarks, "a bookmarked word id (repeatable)")
      ->allow_extra_args(false);
  arguments->format.addTo(*command);
  arguments->strict.addTo(*command);
  command->callback([arguments] { search(*arguments); });

  auto showArguments = std::make_shared<ShowArguments>();
  CLI::App* showCommand = words.add_subcommand("show", "Print one word of a content bundle");
  showCommand->add_option("CONTENT_FILE", showArguments->file, "content bundle JSON file")
      ->required();
  showCommand->add_option("--id", showArguments->id, "word id")->required();
  showArguments->format.addTo(*showCommand);
  showCommand->callback([showArguments] { show(*showArguments); });
}

}  // namespace quivo
