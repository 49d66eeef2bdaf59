// quivo songs check | cue | mask: the song catalog's checks, the lyric line
// playing at a position, and fill-in-the-blank lyrics. Every command checks
// the whole catalog first: the look-ups rely on what the checks guarantee.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/SongLyricsMask.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

lc::SongCatalog loadCatalog(const std::filesystem::path& file) {
  return lc::loadDocument(
      file, [](std::string_view text) { return lc::SongCatalog::decode(text).validated(); });
}

const lc::Song& findSong(const lc::SongCatalog& catalog, const std::string& id) {
  for (const lc::Song& song : catalog.songs) {
    if (song.id == id) return song;
  }
  throw UsageError("--song: no song with id \"" + id + "\" in the catalog");
}

void check(const std::filesystem::path& file) {
  const lc::SongCatalog catalog = loadCatalog(file);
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
  const lc::SongCue* active = findSong(catalog, options.song).activeCue(options.at);
  printJson(active ? lc::json::encode(*active) : std::string("null"));
}

struct MaskOptions {
  std::filesystem::path file;
  std::string song;
  std::int64_t percent = 0;
  std::string seed;
};

// The seed is any unsigned 64-bit number in decimal; a sign is refused
// rather than wrapped around.
std::uint64_t parseSeed(const std::string& text) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw UsageError("--seed: expected an unsigned 64-bit decimal number, got \"" + text + "\"");
  }
  return seed;
}

void mask(const MaskOptions& options) {
  const std::uint64_t seed = parseSeed(options.seed);
  const lc::SongCatalog catalog = loadCatalog(options.file);
  const lc::Song& song = findSong(catalog, options.song);
  printJson(lc::json::encode(lc::SongLyricsMask::lines(song, options.percent, seed)));
}

}  // namespace

void addSongCatalogCommands(CLI::App& songs) {
  auto checkFile = std::make_shared<std::filesystem::path>();
  CLI::App* checkCommand =
      songs.add_subcommand("check", "Check a song catalog; print the number of songs");
  checkCommand->add_option("FILE", *checkFile, "song catalog JSON file")->required();
  checkCommand->callback([checkFile] { check(*checkFile); });

  auto cueOptions = std::make_shared<CueOptions>();
  CLI::App* cueCommand =
      songs.add_subcommand("cue", "Print the lyric line playing at a position, or null");
  cueCommand->add_option("FILE", cueOptions->file, "song catalog JSON file")->required();
  cueCommand->add_option("--song", cueOptions->song, "song id")->required();
  cueCommand->add_option("--at", cueOptions->at, "playback position in milliseconds")->required();
  cueCommand->callback([cueOptions] { cue(*cueOptions); });

  auto maskOptions = std::make_shared<MaskOptions>();
  CLI::App* maskCommand =
      songs.add_subcommand("mask", "Print a song's lyric lines with words blanked out");
  maskCommand->add_option("FILE", maskOptions->file, "song catalog JSON file")->required();
  maskCommand->add_option("--song", maskOptions->song, "song id")->required();
  maskCommand->add_option("--percent", maskOptions->percent, "share of words to blank (0-100)")
      ->required();
  maskCommand->add_option("--seed", maskOptions->seed, "unsigned 64-bit seed of the choice")
      ->required();
  maskCommand->callback([maskOptions] { mask(*maskOptions); });
}

}  // namespace quivo
