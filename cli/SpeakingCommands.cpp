// quivo speaking segments | scores | say | assess: the speech highlight
// split, the assessment score check, speech made on the machine and the
// offline pronunciation assessment (the last two through their modules,
// libquivo-speech.so and libquivo-assess.so).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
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
#include "LearningCore/speaking/detail/AssessmentResultJson.h"
#include "Speech/Assessment.h"
#include "Speech/SpeechSynthesis.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/PluginLoader.h"

namespace quivo {
namespace {

// Runs the four speaking subcommands. segments and scores work on their input with the core
// library alone, while say and assess fetch a function from a loadable module through moduleSymbol
// and call it. Bad arguments become UsageError, and failures of a module or a recording become
// CommandFailure with an exit code. As the option objects are filled when CLI11 parses, after
// addSpeakingCommands has returned, they are shared with the callbacks.
struct SegmentsOptions {
  std::string text;
  std::optional<std::string> start;
  std::optional<std::string> length;
};

void segments(const SegmentsOptions& options) {
  // The output is JSON text, which must be UTF-8; the library would pass
  // foreign bytes through untouched.
  if (!lc::text::isValidUtf8(options.text)) throw UsageError("--text: not valid UTF-8");
  // Stays empty when no span was given, and SpeechSegments is then built without one. The two
  // options need each other on the command line, so one alone does not reach this point.
  std::optional<lc::Utf16Range> range;
  if (options.start && options.length) {
    // The offsets arrive as text and are parsed here, with the option's name passed along for the
    // error message.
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

// Scores that do not pass the check print false and the command still succeeds; a document that
// cannot be decoded fails instead.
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

// The address of a module's entry point; a module that cannot be loaded
// fails the command (exit 1) with the loader's reason.
void* moduleSymbol(const char* file, const char* symbol) {
  // Other kinds of exception pass through unchanged.
  try {
    return loadPluginSymbol(file, symbol);
  } catch (const std::runtime_error& error) {
    throw CommandFailure(1, error.what());
  }
}

struct SayOptions {
  std::string text;
  std::filesystem::path out;
  bool slow = false;
  // Used when --voice is absent; the help text repeats this default, so the two must change
  // together.
  std::string voice = "en-us";
};

void say(const SayOptions& options) {
  // The cast is unchecked: the compiler cannot tell whether the symbol in the module has this
  // signature, so the module and the header must agree on it.
  const auto synthesize = reinterpret_cast<speech::SpeechSynthesizeFunction>(
      moduleSymbol(speech::speechModuleFile, speech::speechSynthesizeSymbol));
  const speech::SpeechRequest request{.text = options.text, .slow = options.slow, .voice = options.voice};
  speech::SynthesizedSpeech speech;
  std::string message;
  // The module answers with a status code and fills speech or message through the pointers. A
  // refusal is treated as a fault in the arguments, and any code other than these two counts as a
  // failure with exit code 1.
  switch (synthesize(&request, &speech, &message)) {
    case speech::speechMade:
      break;
    case speech::speechRefused:
      throw UsageError(message);
    default:
      throw CommandFailure(1, message);
  }
  // Reached only after speechMade, so a refused or failed request leaves an existing output file
  // untouched.
  lc::writeFileAtomically(options.out, speech.wav);
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("out");
  writer.value(options.out.string());
  writer.key("seconds");
  // Rounds to whole milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235.
  writer.value(std::round(speech.seconds * 1000) / 1000);
  writer.endObject();
  printJson(out);
}

struct AssessOptions {
  std::filesystem::path audio;
  std::optional<std::string> reference;
};

void assess(const AssessOptions& options) {
  if (options.reference && !lc::text::isValidUtf8(*options.reference)) {
    throw UsageError("--reference: not valid UTF-8");
  }
  // Bounded before reading: an oversized file is refused from its size.
  const auto size = std::filesystem::file_size(options.audio);
  // A recording of exactly the limit is accepted.
  if (size > speech::maxAssessedBytes) {
    // Exit code 3 marks a problem with the recording, here and for AssessmentRefused below, while
    // 1 marks a failure of the module. The shift by 20 turns bytes into MiB, so 3145728 would
    // print as 3.
    throw CommandFailure(3, options.audio.string() + ": the recording is larger than " +
                                std::to_string(speech::maxAssessedBytes >> 20) + " MiB");
  }
  const std::string wav = lc::readFile(options.audio);
  // The module is loaded after the recording has been read, so an unreadable file is reported
  // before a missing module.
  speech::ModuleAssessor assessor(
      reinterpret_cast<speech::AssessFunction>(moduleSymbol(speech::assessModuleFile, speech::assessSymbol)));
  lc::AssessmentResult result;
  // The two specific handlers must stay ahead of the runtime_error one, which would otherwise take
  // any of their exceptions that derive from it and report them with exit code 1.
  try {
    // An absent reference is passed on as an empty optional, which keeps it distinct from a
    // reference that is an empty string.
    result = assessor.assess({.wav = wav, .reference = options.reference});
  } catch (const speech::ReferenceRefused& error) {
    throw UsageError(std::string("--reference: ") + error.what());
  } catch (const speech::AssessmentRefused& error) {
    throw CommandFailure(3, options.audio.string() + ": " + error.what());
  } catch (const std::runtime_error& error) {
    throw CommandFailure(1, error.what());
  }
  printJson(lc::json::encode(result));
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
  // Set in both directions, so that giving either offset without the other is a parse error.
  start->needs(length);
  length->needs(start);
  segmentsCommand->callback([segmentsOptions] { segments(*segmentsOptions); });

  // A lone path needs no options struct, but it still lives on the heap because the parser writes
  // to it later.
  auto file = std::make_shared<std::filesystem::path>();
  CLI::App* scoresCommand =
      speaking.add_subcommand("scores", "Check the scores of an assessment result document");
  scoresCommand->add_option("FILE", *file, "assessment result JSON file")->required();
  scoresCommand->callback([file] { scores(*file); });

  auto sayOptions = std::make_shared<SayOptions>();
  CLI::App* sayCommand = speaking.add_subcommand(
      "say", "Speak an English sentence with espeak-ng into a 16-bit PCM WAV file");
  sayCommand->add_option("--text", sayOptions->text, "the sentence to speak (UTF-8)")->required();
  sayCommand->add_option("--out", sayOptions->out, "the WAV file to write")->required();
  sayCommand->add_flag("--slow", sayOptions->slow, "speak slowly, as the slow-speech setting does");
  sayCommand->add_option("--voice", sayOptions->voice,
                         "an English espeak-ng voice (en-us, en-gb, en-us+f3...; default en-us)");
  sayCommand->callback([sayOptions] { say(*sayOptions); });

  auto assessOptions = std::make_shared<AssessOptions>();
  CLI::App* assessCommand = speaking.add_subcommand(
      "assess", "Assess the pronunciation of a recording offline (pocketsphinx)");
  assessCommand->add_option("--audio", assessOptions->audio, "the recording, a PCM WAV file")->required();
  assessCommand->add_option("--reference", assessOptions->reference,
                            "the text the speaker was asked to say (a scripted attempt)");
  assessCommand->callback([assessOptions] { assess(*assessOptions); });
}

}  // namespace quivo
