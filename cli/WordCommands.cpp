// quivo words search: the vocabulary screen's search over a content bundle.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/library/VocabularySearchIndex.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

struct SearchArguments {
  std::filesystem::path file;
  std::string query;
  std::string level;
  std::string category;
  bool savedOnly = false;
  std::vector<std::string> bookmarks;
};

void search(const SearchArguments& arguments) {
  lc::ContentBundle bundle = lc::loadDocument(arguments.file, lc::ContentBundle::load);
  const lc::VocabularySearchIndex index(std::move(bundle.words));
  const std::set<std::string> bookmarks(arguments.bookmarks.begin(), arguments.bookmarks.end());
  std::string out;
  lc::json::Writer writer(out);
  writer.beginArray();
  for (const std::size_t row : index.searchRows(arguments.query, arguments.level,
                                                arguments.category, arguments.savedOnly,
                                                bookmarks)) {
    writer.value(index.words()[row].id);
  }
  writer.endArray();
  printJson(out);
}

}  // namespace

void addWordCommands(CLI::App& words) {
  auto arguments = std::make_shared<SearchArguments>();
  CLI::App* command = words.add_subcommand(
      "search", "Search the words of a content bundle as the vocabulary screen does; print ids");
  command->add_option("CONTENT_FILE", arguments->file, "content bundle JSON file")->required();
  command->add_option("--query", arguments->query,
                      "search text, folded with the current locale and not trimmed");
  command->add_option("--level", arguments->level, "only words of this level (A1, A2, B1, B2)");
  command->add_option("--category", arguments->category, "only words of this vocabulary topic id");
  command->add_flag("--saved-only", arguments->savedOnly, "only bookmarked words");
  command->add_option("--bookmark", arguments->bookmarks, "a bookmarked word id (repeatable)")
      ->allow_extra_args(false);
  command->callback([arguments] { search(*arguments); });
}

}  // namespace quivo
