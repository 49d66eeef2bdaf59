// The remote song catalog document. Decoding checks only the JSON shape;
// validated() checks every content rule (ids, lengths, media address, lyric
// timing, insight references) and is the check a catalog loader or cache runs
// before accepting a document. Its holder may change the fields freely.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/songs/Song.h"

namespace lc {

struct SongCatalog {
  // The lower-case path extensions a media address may end in.
  static constexpr std::array<std::string_view, 2> allowedMediaExtensions{"mp3", "mp4"};

  std::int64_t schemaVersion = 1;  // only 1 is valid
  std::vector<Song> songs;
  std::optional<std::string> revision = std::nullopt;  // carried, never checked

  // Throws LearningError::invalidContent at the first rule that fails (a
  // wrong schemaVersion included); returns normally when all hold.
  void validate() const;

  // A copy of the catalog when every rule holds; throws as validate() does.
  // Called on a temporary, it moves the catalog instead of copying it.
  [[nodiscard]] SongCatalog validated() const&;
  [[nodiscard]] SongCatalog validated() &&;

  // What an author probably did not mean, though every rule holds: a song
  // shorter than one second (durations are in milliseconds). One English
  // line per finding.
  [[nodiscard]] std::vector<std::string> warnings() const;

  // The catalog's own JSON form. decode throws json::DecodingError and checks
  // no rule; encode is compact and deterministic.
  [[nodiscard]] static SongCatalog decode(std::string_view json);
  [[nodiscard]] std::string encode() const;
};

}  // namespace lc
