// Any bytes as a song catalog: a decoding error, a refusal of validated(),
// or a valid catalog whose songs answer activeCue consistently and whose
// JSON reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    SongCatalog decoded = SongCatalog::decode(fuzz::bytesOf(data, size));
    const std::string once = decoded.encode();
    fuzz::require(SongCatalog::decode(once).encode() == once);
    const SongCatalog catalog = std::move(decoded).validated();
    for (const Song& song : catalog.songs) {
      for (const SongCue& cue : song.lyrics) {
        // Validated lines are ordered and disjoint: each line plays at its start.
        const SongCue* active = song.activeCue(cue.startMs);
        fuzz::require(active != nullptr && active->id == cue.id);
        static_cast<void>(song.activeCue(cue.endMs));
      }
      static_cast<void>(song.activeCue(-1));
      static_cast<void>(song.activeCue(INT64_MAX));
    }
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  return 0;
}
