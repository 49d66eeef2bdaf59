// quivo songs check | cue | mask: the song catalog's checks, the lyric line
// playing at a position, and fill-in-the-blank lyrics. Every command checks
// the whole catalog first: the look-ups rely on what the checks guarantee.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "LearningCore/foundation/AuthoringWarnings.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/SongLyricsMask.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "cli/CatalogChecks.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Answers questions about a song catalog: whether it passes its checks, which lyric line plays at
// a position, and how the lyrics look with words blanked. cue and mask load through loadCatalog,
// which decodes and validates, then pick a song with findSong. check goes through
// checkedSongCatalog, which also collects authoring warnings and hands them to the strict option;
// it sits outside the anonymous namespace, so other commands can call it. Songs and cues are used
// by reference or pointer into the catalog, so each command keeps the catalog in a local until it
// has printed.
lc::SongCatalog loadCatalog(const std::filesystem::path& file) {
  return lc::loadDocument(
      file, [](std::string_view text) { return lc::SongCatalog::decode(text).validated(); });
}

// The result refers into the catalog passed in, so a temporary catalog must not be used here. The
// first song with the id wins, and an unknown id throws instead of giving back a null.
const lc::Song& findSong(const lc::SongCatalog& catalog, const std::string& id) {
  for (const lc::Song& song : catalog.songs) {
    if (song.id == id) return song;
  }
  throw UsageError("--song: no song with id \"" + id + "\" in the catalog");
}

struct CheckOptions {
  std::filesystem::path file;
  FormatOption format;
  StrictOption strict;
};

// Milliseconds as m:ss.s.
std::string clock(std::int64_t ms) {
  char text[32];
  // Whole minutes are split off first and the rest becomes seconds, padded to four characters so
  // that one digit still gets a leading zero: 65200 ms gives 1 and 5.2, printed as 1:05.2. The
  // cast to long long matches %lld whatever type int64_t is on the platform.
  std::snprintf(text, sizeof text, "%lld:%04.1f", static_cast<long long>(ms / 60000),
                static_cast<double>(ms % 60000) / 1000.0);
  return text;
}

void check(const CheckOptions& options) {
  // Returns only when the catalog has decoded and validated, which is what lets the text below say
  // that it passed.
  const lc::SongCatalog catalog = checkedSongCatalog(options.file, options.strict);
  if (options.format.text()) {
    std::string out = options.file.string() + ": passed every check\n  " +
                      std::to_string(catalog.songs.size()) +
                      (catalog.songs.size() == 1 ? " song\n" : " songs\n");
    for (const lc::Song& song : catalog.songs) {
      out += "  " + song.id + ": " + song.title + " by " + song.artist + ", " +
             clock(song.durationMs) + ", " + std::to_string(song.lyrics.size()) + " lines, " +
             std::to_string(song.insights.size()) + " insights\n";
    }
    printText(out);
    return;
  }
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("songs");
  writer.value(static_cast<std::int64_t>(catalog.songs.size()));
  writer.endObject();
  printJson(out);
}

struct CueOptions {
  std::filesystem::path file;
  std::string song;
  std::int64_t at = 0;
};

void cue(const CueOptions& options) {
  const lc::SongCatalog catalog = loadCatalog(options.file);
  // activeCue gives a pointer, null when no line plays at the position; that case prints JSON null
  // and is not an error.
  const lc::SongCue* active = findSong(catalog, options.song).activeCue(options.at);
  printJson(active ? lc::json::encode(*active) : std::string("null"));
}

struct MaskOptions {
  std::filesystem::path file;
  std::string song;
  std::int64_t percent = 0;
  std::uint64_t seed = 0;
  FormatOption format;
};

// The words a masked line blanks, in order: the original text between the
// pieces the blanks left standing. A blanked word never holds the text that
// follows it, which starts with a character outside words.
std::vector<std::string> blankedWords(std::string_view original, std::string_view masked) {
  const std::string_view blank = lc::SongLyricsMask::blankMarker;
  std::vector<std::string_view> pieces;
  // Cuts the masked line at the markers, so n blanks give n + 1 pieces, some possibly empty. With
  // [_] as the marker, "I [_] green [_]" gives "I ", " green " and "".
  for (std::size_t at = 0;;) {
    const std::size_t next = masked.find(blank, at);
    pieces.push_back(masked.substr(at, next == std::string_view::npos ? next : next - at));
    // The check follows the push, so there is at least one piece even for an empty line, and
    // front() below is valid.
    if (next == std::string_view::npos) break;
    at = next + blank.size();
  }
  std::vector<std::string> words;
  std::size_t at = pieces.front().size();
  // The bound on at keeps substr from throwing, since it rejects a start beyond the end of the
  // text.
  for (std::size_t i = 1; i < pieces.size() && at <= original.size(); ++i) {
    // Searching from at + 1 gives the blanked word at least one character. An empty piece would
    // match at once, so it is taken to mean the end of the line instead.
    const std::size_t end = pieces[i].empty() ? original.size() : original.find(pieces[i], at + 1);
    // If a piece cannot be found, the words gathered so far are returned.
    if (end == std::string_view::npos) break;
    words.emplace_back(original.substr(at, end - at));
    at = end + pieces[i].size();
  }
  return words;
}

void mask(const MaskOptions& options) {
  const lc::SongCatalog catalog = loadCatalog(options.file);
  const lc::Song& song = findSong(catalog, options.song);
  const std::map<std::string, std::string> masked =
      lc::SongLyricsMask::lines(song, options.percent, options.seed);
  if (!options.format.text()) {
    printJson(lc::json::encode(masked));
    return;
  }
  // In song order, with timings and the answers.
  std::string out = song.title + " (" + song.id + "), " + std::to_string(options.percent) +
                    "% blanked, seed " + std::to_string(options.seed) + "\n";
  for (const lc::SongCue& cue : song.lyrics) {
    // at() throws if a cue has no entry, so this relies on lines() returning one under the id of
    // each cue in the song.
    const std::string& line = masked.at(cue.id);
    out +=
        "\n" + clock(cue.startMs) + "-" + clock(cue.endMs) + "  " + cue.id + "\n  " + line + "\n";
    const std::vector<std::string> answers = blankedWords(cue.textEn, line);
    // Lines with nothing blanked get no answers row.
    if (!answers.empty()) {
      out += "  answers:";
      for (const std::string& answer : answers) out += " " + answer;
      out += "\n";
    }
  }
  printText(out);
}

}  // namespace

// Reads the file once and uses the same bytes for decoding and for the warning scan, so both see
// the same document even if the file changes meanwhile. A catalog that fails to decode or validate
// throws before any warning is gathered.
lc::SongCatalog checkedSongCatalog(const std::filesystem::path& file, const StrictOption& strict) {
  const std::string bytes = lc::readFile(file);
  lc::SongCatalog catalog = lc::decodeDocument(
      file, bytes, [](std::string_view text) { return lc::SongCatalog::decode(text).validated(); });
  // The scan gets the text without a byte order mark, and the keys of the catalog type and the
  // three types inside it. A further nested type would need to be listed here too.
  std::vector<std::string> warnings = lc::authoring::documentWarnings(
      lc::withoutByteOrderMark(bytes),
      lc::authoring::keysOf<lc::SongCatalog, lc::Song, lc::SongCue, lc::SongInsight>());
  for (std::string& warning : catalog.warnings()) warnings.push_back(std::move(warning));
  // Reporting comes before the return, so if it throws, the caller has printed no result yet.
  strict.report(warnings);
  return catalog;
}

void addSongCatalogCommands(CLI::App& songs) {
  auto checkOptions = std::make_shared<CheckOptions>();
  CLI::App* checkCommand =
      songs.add_subcommand("check", "Check a song catalog; print the number of songs");
  checkCommand->add_option("FILE", checkOptions->file, "song catalog JSON file")->required();
  checkOptions->format.addTo(*checkCommand);
  checkOptions->strict.addTo(*checkCommand);
  checkCommand->callback([checkOptions] { check(*checkOptions); });

  auto cueOptions = std::make_shared<CueOptions>();
  CLI::App* cueCommand =
      songs.add_subcommand("cue", "Print the lyric line playing at a position, or null");
  cueCommand->add_option("FILE", cueOptions->file, "song catalog JSON file")->required();
  cueCommand->add_option("--song", cueOptions->song, "song id")->required();
  addIntegerOption(*cueCommand, "--at", cueOptions->at, "playback position in milliseconds")
      ->required();
  cueCommand->callback([cueOptions] { cue(*cueOptions); });

  auto maskOptions = std::make_shared<MaskOptions>();
  CLI::App* maskCommand =
      songs.add_subcommand("mask", "Print a song's lyric lines with words blanked out");
  maskCommand->add_option("FILE", maskOptions->file, "song catalog JSON file")->required();
  maskCommand->add_option("--song", maskOptions->song, "song id")->required();
  addIntegerOption(*maskCommand, "--percent", maskOptions->percent,
                   "share of words to blank (0-100)")
      ->required();
  addIntegerOption(*maskCommand, "--seed", maskOptions->seed, "unsigned 64-bit seed of the choice")
      ->required();
  maskOptions->format.addTo(*maskCommand);
  maskCommand->callback([maskOptions] { mask(*maskOptions); });
}

}  // namespace quivo
