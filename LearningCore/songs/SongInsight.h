// A short vocabulary note tied to one lyric line of its song (cueID), which
// the learner may save for review. A read-only value made by decoding;
// identified by `id` within its song.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "LearningCore/foundation/Json.h"

namespace lc {

struct SongInsight {
  std::string id;
  std::string cueID;  // id of a SongCue of the same song
  std::string term;   // English word or phrase
  std::string meaningVi;
  std::optional<std::string> noteVi = std::nullopt;

  bool operator==(const SongInsight&) const = default;
};

template <>
inline constexpr auto json::fieldsOf<SongInsight> = std::tuple{
    json::key("id", &SongInsight::id),         json::key("cueID", &SongInsight::cueID),
    json::key("term", &SongInsight::term),     json::key("meaningVi", &SongInsight::meaningVi),
    json::key("noteVi", &SongInsight::noteVi),
};

}  // namespace lc
