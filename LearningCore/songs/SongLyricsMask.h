// Fill-in-the-blank practice for song lyrics: which words of a song's lines
// are replaced by a blank. The choice depends only on the seed, the song id
// and each word's position (line id and index within the line), so it is the
// same on every device and run, and for one song and seed a higher
// percentage blanks a superset of the words a lower one blanks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "LearningCore/songs/Song.h"

namespace lc::SongLyricsMask {

// A word: letters and numbers, joined by inner apostrophes (' or ’).
inline constexpr std::string_view wordPattern = "[\\p{L}\\p{N}]+(?:['’][\\p{L}\\p{N}]+)*";
// Replaces a blanked word, whatever its length.
inline constexpr std::string_view blankMarker = "____";

// Maps each lyric line's id to its textEn with round(n × percent / 100)
// words blanked (percent clamped to 0...100, halves rounded away from zero;
// n counts the words of the whole song). Words are chosen by their rank
// mix64(fnv1a64(seed ":" song.id ":" lineId ":" index)), smallest first.
// A song whose lines share an id (never one that passed validation) gets one
// entry per id: the first line with that id counts, later ones are ignored.
[[nodiscard]] std::map<std::string, std::string> lines(const Song& song, std::int64_t percent,
                                                       std::uint64_t seed);

// 64-bit FNV-1a over the bytes of `text`.
[[nodiscard]] constexpr std::uint64_t fnv1a64(std::string_view text) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The output function of SplitMix64.
[[nodiscard]] constexpr std::uint64_t mix64(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace lc::SongLyricsMask
