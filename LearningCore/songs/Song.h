// One song of the song catalog: where its audio is, its timed lyric lines
// and its vocabulary notes. A read-only value made by decoding; identified by
// `id` within the catalog. SongCatalog::validated() guarantees the ordering
// that activeCue relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/songs/SongCue.h"
#include "LearningCore/songs/SongInsight.h"

namespace lc {

struct Song {
  std::string id;
  std::string title;
  std::string artist;
  std::optional<std::string> mediaURL = std::nullopt;  // https address of an .mp3 or .mp4
  std::int64_t durationMs = 0;
  std::optional<std::string> attribution = std::nullopt;
  std::vector<SongCue> lyrics;        // in playing order
  std::vector<SongInsight> insights;  // in display order

  // The lyric line playing at `at` milliseconds, or null between lines,
  // before the first and from the end of the last. The pointer refers into
  // `lyrics` and lives as long as this song is unchanged. A binary search
  // over lines sorted as validation guarantees; checks nothing, allocates
  // nothing.
  [[nodiscard]] const SongCue* activeCue(std::int64_t at) const noexcept;

  bool operator==(const Song&) const = default;
};

}  // namespace lc
