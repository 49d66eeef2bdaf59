#include "LearningCore/songs/SongCatalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/foundation/Url.h"

namespace lc {
namespace {

constexpr std::size_t maxSongs = 500;
constexpr std::size_t maxLyricLines = 1000;
constexpr std::size_t maxInsights = 500;
constexpr std::int64_t maxDurationMs = 1'800'000;
constexpr std::size_t maxIdLength = 80;
constexpr std::size_t maxNameLength = 200;      // title, artist, insight term
constexpr std::size_t maxMeaningLength = 1000;  // insight meaning
constexpr std::size_t maxTextLength = 2000;     // lyric text and meaning, notes, attribution
constexpr std::size_t maxMediaUrlLength = 4096;

[[noreturn]] void refuse() { throw LearningError(LearningError::invalidContent); }

void require(bool rule) {
  if (!rule) refuse();
}

// 1 to 80 ASCII letters, digits, "_" or "-": the whole text, nothing else.
// A plain byte loop; it runs for every song, line and insight.
bool isValidId(std::string_view id) {
  if (id.empty() || id.size() > maxIdLength) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// Not blank, and at most `limit` characters counting the surrounding spaces.
// Most texts start with a printable ASCII character, which settles blankness
// without a Unicode property look-up.
bool isFilledText(std::string_view text, std::size_t limit) {
  const bool startsPrintable = !text.empty() && text.front() > ' ' && text.front() < '\x7f';
  return (startsPrintable || !text::isBlank(text)) && text::graphemeCountAtMost(text, limit);
}

bool isOptionalFilledText(const std::optional<std::string>& text, std::size_t limit) {
  return !text || isFilledText(*text, limit);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAllowedMediaExtension(std::string_view extension) {
  return std::ranges::any_of(SongCatalog::allowedMediaExtensions, [&](std::string_view allowed) {
    return std::ranges::equal(extension, allowed,
                              [](char a, char b) { return asciiLower(a) == b; });
  });
}

bool isValidMediaUrl(std::string_view text) {
  const std::optional<UrlParts> url = parseUrl(text);
  if (!url) return false;
  if (!text::graphemeCountAtMost(text, maxMediaUrlLength)) return false;
  // The scheme as written: "HTTPS" is refused.
  if (url->scheme != "https") return false;
  if (!url->host || url->host->empty()) return false;
  if (url->user || url->password || url->fragment) return false;
  return isAllowedMediaExtension(url->pathExtension());
}

// A set of ids for duplicate checks and look-ups: open addressing over
// views of the catalog's own strings, its slots reused from song to song, so
// checking a whole catalog allocates almost nothing and never sorts.
class IdSet {
 public:
  // Empties the set and makes room for `count` ids.
  void reset(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    if (slots_.size() < capacity) slots_.resize(capacity);
    mask_ = capacity - 1;
    std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(capacity), Slot{});
  }

  // Adds `id`; false when it was already there.
  bool insert(std::string_view id) {
    Slot& slot = find(id);
    if (slot.used) return false;
    slot = Slot{.id = id, .used = true};
    return true;
  }

  [[nodiscard]] bool contains(std::string_view id) { return find(id).used; }

 private:
  struct Slot {
    std::string_view id;
    bool used = false;
  };

  Slot& find(std::string_view id) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char byte : id) {
      hash ^= static_cast<unsigned char>(byte);
      hash *= 0x100000001b3ULL;
    }
    for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
      Slot& slot = slots_[index];
      if (!slot.used || slot.id == id) return slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Checks one song. The id sets are scratch space reused from song to song.
void validateSong(const Song& song, IdSet& lineIds, IdSet& insightIds) {
  require(isValidId(song.id));
  require(isFilledText(song.title, maxNameLength));
  require(isFilledText(song.artist, maxNameLength));
  require(song.durationMs >= 1 && song.durationMs <= maxDurationMs);
  require(isOptionalFilledText(song.attribution, maxTextLength));
  require(!song.lyrics.empty() && song.lyrics.size() <= maxLyricLines);
  require(song.insights.size() <= maxInsights);

  lineIds.reset(song.lyrics.size());
  for (const SongCue& cue : song.lyrics) require(lineIds.insert(cue.id));
  insightIds.reset(song.insights.size());
  for (const SongInsight& insight : song.insights) require(insightIds.insert(insight.id));

  if (song.mediaURL) require(isValidMediaUrl(*song.mediaURL));

  // Sorted, not overlapping, inside the song; a line may start where the
  // previous one ended.
  std::int64_t previousEnd = 0;
  for (const SongCue& cue : song.lyrics) {
    require(isValidId(cue.id));
    require(cue.startMs >= previousEnd);
    require(cue.startMs < cue.endMs);
    require(cue.endMs <= song.durationMs);
    require(isFilledText(cue.textEn, maxTextLength));
    require(isOptionalFilledText(cue.meaningVi, maxTextLength));
    previousEnd = cue.endMs;
  }

  for (const SongInsight& insight : song.insights) {
    require(isValidId(insight.id));
    require(lineIds.contains(insight.cueID));
    require(isFilledText(insight.term, maxNameLength));
    require(isFilledText(insight.meaningVi, maxMeaningLength));
    require(isOptionalFilledText(insight.noteVi, maxTextLength));
  }
}

}  // namespace

void SongCatalog::validate() const {
  require(schemaVersion == 1);
  require(songs.size() <= maxSongs);
  if (songs.empty()) return;

  IdSet songIds;
  songIds.reset(songs.size());
  for (const Song& song : songs) require(songIds.insert(song.id));

  IdSet lineIds;
  IdSet insightIds;
  for (const Song& song : songs) validateSong(song, lineIds, insightIds);
}

SongCatalog SongCatalog::validated() const& {
  validate();
  return *this;
}

SongCatalog SongCatalog::validated() && {
  validate();
  return std::move(*this);
}

SongCatalog SongCatalog::decode(std::string_view json) { return json::decode<SongCatalog>(json); }

std::string SongCatalog::encode() const { return json::encode(*this); }

}  // namespace lc
