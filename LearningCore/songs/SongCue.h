// One timed lyric line of a song: it plays from startMs up to, but not
// including, endMs (milliseconds from the start of the audio). A read-only
// value made by decoding; identified by `id` within its song.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lc {

struct SongCue {
  std::string id;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;  // exclusive
  std::string textEn;
  std::optional<std::string> meaningVi = std::nullopt;

  bool operator==(const SongCue&) const = default;
};

}  // namespace lc
