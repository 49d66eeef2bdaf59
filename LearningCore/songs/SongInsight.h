// A short vocabulary note tied to one lyric line of its song (cueID), which
// the learner may save for review. A read-only value made by decoding;
// identified by `id` within its song.
#pragma once

#include <optional>
#include <string>

namespace lc {

struct SongInsight {
  std::string id;
  std::string cueID;  // id of a SongCue of the same song
  std::string term;   // English word or phrase
  std::string meaningVi;
  std::optional<std::string> noteVi = std::nullopt;

  bool operator==(const SongInsight&) const = default;
};

}  // namespace lc
