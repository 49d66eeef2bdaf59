// quivo content check: loads a content bundle file with every check and
// prints its counts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

void check(const std::filesystem::path& file) {
  const lc::ContentBundle bundle = lc::loadDocument(file, lc::ContentBundle::load);
  const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("words");
  writer.value(count(bundle.words.size()));
  writer.key("uniqueWordCount");
  writer.value(count(bundle.uniqueWordCount()));
  writer.key("sentences");
  writer.value(count(bundle.sentences.size()));
  writer.key("topics");
  writer.value(count(bundle.topics.size()));
  writer.key("vocabularyTopics");
  writer.value(count(bundle.vocabularyTopics.size()));
  writer.endObject();
  printJson(out);
}

}  // namespace

void addContentCommands(CLI::App& content) {
  auto file = std::make_shared<std::filesystem::path>();
  CLI::App* checkCommand =
      content.add_subcommand("check", "Load and check a content bundle; print its counts");
  checkCommand->add_option("FILE", *file, "content bundle JSON file")->required();
  checkCommand->callback([file] { check(*file); });
}

}  // namespace quivo
