// quivo content check: loads a content bundle file with every check and
// prints its counts; words show: one word of a bundle.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/AuthoringWarnings.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Turns a bundle file into either a short text report or one JSON object of counts. Options are
// bound to a shared struct while the command line is set up, and the callback later hands that
// struct to check. There the file is read once: the same bytes are decoded into the bundle and
// searched for authoring warnings, and the warnings are reported before any counts go out. A file
// that does not decode ends the run with an exception, so no counts are printed for it.
struct CheckOptions {
  std::filesystem::path file;
  FormatOption format;
  StrictOption strict;
};

void check(const CheckOptions& options) {
  const std::string bytes = lc::readFile(options.file);
  const lc::ContentBundle bundle = lc::decodeDocument(options.file, bytes, lc::ContentBundle::load);
  // These warnings are drawn from the file's text, without its byte-order mark, and from the keys
  // of the five listed types. The bundle's own warnings are appended next, so both kinds go
  // through one report.
  std::vector<std::string> warnings = lc::authoring::documentWarnings(
      lc::withoutByteOrderMark(bytes),
      lc::authoring::keysOf<lc::ContentBundle, lc::VocabularyTopic, lc::Word, lc::ReadingSentence,
                            lc::SpeakingTopic>());
  for (std::string& warning : bundle.warnings()) warnings.push_back(std::move(warning));
  options.strict.report(warnings);

  // The text form says "warnings above", which holds only because the report has already been made
  // by now.
  if (options.format.text()) {
    printText(options.file.string() + ": passed every check" +
              (warnings.empty() ? std::string()
                                : " (" + std::to_string(warnings.size()) + " warnings above)") +
              "\n  " + std::to_string(bundle.words.size()) + " words, " +
              std::to_string(bundle.uniqueWordCount()) + " distinct headwords\n  " +
              std::to_string(bundle.vocabularyTopics.size()) + " vocabulary topics\n  " +
              std::to_string(bundle.sentences.size()) + " reading sentences\n  " +
              std::to_string(bundle.topics.size()) + " speaking topics\n");
    return;
  }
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
  auto options = std::make_shared<CheckOptions>();
  CLI::App* checkCommand =
      content.add_subcommand("check", "Load and check a content bundle; print its counts");
  checkCommand->add_option("FILE", options->file, "content bundle JSON file")->required();
  options->format.addTo(*checkCommand);
  options->strict.addTo(*checkCommand);
  // The callback runs during parsing, after this function has returned. Its copy of the shared
  // pointer keeps alive the fields the options write to.
  checkCommand->callback([options] { check(*options); });
}

}  // namespace quivo
