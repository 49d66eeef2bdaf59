// Any bytes as a song catalog, masked without validation (duplicate line ids
// included): every line id gets one entry, percent 0 keeps the text, and the
// blanks of a lower percentage are among those of a higher one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/SongLyricsMask.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::size_t blanks(const std::string& text) {
  std::size_t count = 0;
  for (auto at = text.find(lc::SongLyricsMask::blankMarker); at != std::string::npos;
       at = text.find(lc::SongLyricsMask::blankMarker, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  const auto bytes = fuzz::bytesOf(data, size);
  SongCatalog catalog;
  try {
    catalog = SongCatalog::decode(bytes);
  } catch (const json::DecodingError&) {
    return 0;
  }
  const std::uint64_t hash = SongLyricsMask::fnv1a64(bytes);
  const auto percent = static_cast<std::int64_t>(hash % 141) - 20;  // outside 0...100 too
  for (const Song& song : catalog.songs) {
    const auto none = SongLyricsMask::lines(song, 0, hash);
    const auto some = SongLyricsMask::lines(song, percent, hash);
    const auto all = SongLyricsMask::lines(song, 100, hash);
    std::map<std::string, std::string> firstText;
    for (const SongCue& cue : song.lyrics) firstText.try_emplace(cue.id, cue.textEn);
    fuzz::require(none == firstText);
    fuzz::require(some.size() == firstText.size() && all.size() == firstText.size());
    for (const auto& [id, text] : some) {
      // Text that already holds the marker can't be told apart; skip it.
      if (blanks(firstText[id]) != 0) continue;
      fuzz::require(blanks(text) <= blanks(all.at(id)));
    }
  }
  return 0;
}
