// quivo speaking segments | scores: the speech highlight split and the
// assessment score check.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/speaking/AssessmentResult.h"
#include "LearningCore/speaking/SpeechSegments.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

struct SegmentsOptions {
  std::string text;
  std::optional<std::string> start;
  std::optional<std::string> length;
};

void segments(const SegmentsOptions& options) {
  // The output is JSON text, which must be UTF-8; the library would pass
  // foreign bytes through untouched.
  if (!lc::text::isValidUtf8(options.text)) throw UsageError("--text: not valid UTF-8");
  std::optional<lc::Utf16Range> range;
  if (options.start && options.length) {
    range = lc::Utf16Range{.start = parseIntegerOption<std::int64_t>("--start", *options.start),
                           .length = parseIntegerOption<std::int64_t>("--length", *options.length)};
  }
  const lc::SpeechSegments split(options.text, range);
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("before");
  writer.value(split.before);
  writer.key("active");
  writer.value(split.active);
  writer.key("after");
  writer.value(split.after);
  writer.endObject();
  printJson(out);
}

void scores(const std::filesystem::path& file) {
  const auto result = lc::loadDocument(
      file, [](std::string_view text) { return lc::json::decode<lc::AssessmentResult>(text); });
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("hasValidScores");
  writer.value(result.hasValidScores());
  writer.endObject();
  printJson(out);
}

}  // namespace

void addSpeakingCommands(CLI::App& speaking) {
  auto segmentsOptions = std::make_shared<SegmentsOptions>();
  CLI::App* segmentsCommand = speaking.add_subcommand(
      "segments", "Split a text around the span being spoken (UTF-16 offsets)");
  segmentsCommand->add_option("--text", segmentsOptions->text, "the spoken text")->required();
  CLI::Option* start = segmentsCommand->add_option(
      "--start", segmentsOptions->start, "start of the spoken span, in UTF-16 code units");
  CLI::Option* length = segmentsCommand->add_option(
      "--length", segmentsOptions->length, "length of the spoken span, in UTF-16 code units");
  start->needs(length);
  length->needs(start);
  segmentsCommand->callback([segmentsOptions] { segments(*segmentsOptions); });

  auto file = std::make_shared<std::filesystem::path>();
  CLI::App* scoresCommand =
      speaking.add_subcommand("scores", "Check the scores of an assessment result document");
  scoresCommand->add_option("FILE", *file, "assessment result JSON file")->required();
  scoresCommand->callback([file] { scores(*file); });
}

}  // namespace quivo
