#include "LearningCore/songs/Song.h"

#include <cstddef>

namespace lc {

const SongCue* Song::activeCue(std::int64_t at) const noexcept {
  // Count the leading lines that have started at `at`.
  std::size_t low = 0;
  std::size_t high = lyrics.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (at < lyrics[middle].startMs) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  if (low == 0) return nullptr;
  const SongCue& last = lyrics[low - 1];
  return at < last.endMs ? &last : nullptr;
}

}  // namespace lc
