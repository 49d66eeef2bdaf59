#include "LearningCore/songs/SongLyricsMask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <vector>

#include "LearningCore/foundation/Regex.h"

namespace lc::SongLyricsMask {
namespace {

const Regex& wordRegex() {
  // A constant pattern: if ICU refused it, the constructor's exception would
  // escape here as the programming error it is.
  static const Regex regex(wordPattern);
  return regex;
}

// FNV-1a fed piece by piece, so the ranked text is never assembled.
class Fnv1a {
 public:
  Fnv1a& add(std::string_view text) {
    for (const char byte : text) {
      hash_ ^= static_cast<unsigned char>(byte);
      hash_ *= 0x100000001b3ULL;
    }
    return *this;
  }
  Fnv1a& add(std::uint64_t number) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  [[nodiscard]] std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = fnv1a64("");
};

// One occurrence of a word: the `index`-th word of line `line`, at `range`
// bytes of its text. Its key is the line's id, ":" and the index.
struct Candidate {
  std::size_t line = 0;
  std::size_t index = 0;
  TextRange range;
  std::uint64_t rank = 0;
  bool chosen = false;
};

// Keys in code point order; for UTF-8 that is byte order.
bool keyLess(const Song& song, const Candidate& a, const Candidate& b) {
  const std::string key = song.lyrics[a.line].id + ':' + std::to_string(a.index);
  const std::string other = song.lyrics[b.line].id + ':' + std::to_string(b.index);
  return key < other;
}

std::size_t countToBlank(std::size_t words, std::int64_t percent) {
  const std::int64_t share = std::clamp<std::int64_t>(percent, 0, 100);
  const auto product = static_cast<std::int64_t>(words) * share;
  // std::round takes halves away from zero: 3.5 words become 4.
  return static_cast<std::size_t>(std::round(static_cast<double>(product) / 100.0));
}

}  // namespace

std::map<std::string, std::string> lines(const Song& song, std::int64_t percent,
                                         std::uint64_t seed) {
  std::map<std::string, std::string> result;
  std::vector<Candidate> candidates;
  for (std::size_t line = 0; line < song.lyrics.size(); ++line) {
    const SongCue& cue = song.lyrics[line];
    // A repeated line id would give repeated keys and a map entry for two
    // texts; the first line with the id is the one that counts.
    if (!result.emplace(cue.id, cue.textEn).second) continue;
    const std::vector<TextRange> words = wordRegex().findAll(cue.textEn);
    for (std::size_t index = 0; index < words.size(); ++index) {
      candidates.push_back({.line = line, .index = index, .range = words[index]});
    }
  }

  const std::size_t blanks = std::min(countToBlank(candidates.size(), percent), candidates.size());
  if (blanks == 0) return result;

  Fnv1a prefix;
  prefix.add(seed).add(":").add(song.id).add(":");
  for (Candidate& candidate : candidates) {
    Fnv1a hash = prefix;
    hash.add(song.lyrics[candidate.line].id).add(":").add(candidate.index);
    candidate.rank = mix64(hash.value());
  }
  std::vector<Candidate*> ranked;
  ranked.reserve(candidates.size());
  for (Candidate& candidate : candidates) ranked.push_back(&candidate);
  const auto byRank = [&](const Candidate* a, const Candidate* b) {
    if (a->rank != b->rank) return a->rank < b->rank;
    return keyLess(song, *a, *b);
  };
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(blanks),
                    ranked.end(), byRank);
  for (std::size_t i = 0; i < blanks; ++i) ranked[i]->chosen = true;

  // Candidates are in line order, then left to right: rebuild each line that
  // has a chosen word from its kept pieces and the markers.
  std::size_t next = 0;
  while (next < candidates.size()) {
    const std::size_t line = candidates[next].line;
    std::size_t end = next;
    bool anyChosen = false;
    while (end < candidates.size() && candidates[end].line == line) {
      anyChosen = anyChosen || candidates[end].chosen;
      ++end;
    }
    if (anyChosen) {
      const std::string& text = song.lyrics[line].textEn;
      std::string masked;
      masked.reserve(text.size());
      std::size_t copied = 0;
      for (std::size_t i = next; i < end; ++i) {
        if (!candidates[i].chosen) continue;
        masked.append(text, copied, candidates[i].range.start - copied);
        masked.append(blankMarker);
        copied = candidates[i].range.end;
      }
      masked.append(text, copied);
      result[song.lyrics[line].id] = std::move(masked);
    }
    next = end;
  }
  return result;
}

}  // namespace lc::SongLyricsMask
