#include "LearningCore/songs/SongCatalog.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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
constexpr std::size_t maxNameLength = 200;       // title, artist, insight term
constexpr std::size_t maxMeaningLength = 1000;   // insight meaning
constexpr std::size_t maxTextLength = 2000;      // lyric text and meaning, notes, attribution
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
bool isFilledText(std::string_view text, std::size_t limit) {
  return !text::isBlank(text) && text::graphemeCountAtMost(text, limit);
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

// Sorts `ids` and tells whether one occurs twice.
bool hasDuplicates(std::vector<std::string_view>& ids) {
  std::ranges::sort(ids);
  return std::ranges::adjacent_find(ids) != ids.end();
}

// Checks one song. `lineIds` and `insightIds` are scratch space reused from
// song to song, so the whole catalog needs two allocations, not thousands.
void validateSong(const Song& song, std::vector<std::string_view>& lineIds,
                  std::vector<std::string_view>& insightIds) {
  require(isValidId(song.id));
  require(isFilledText(song.title, maxNameLength));
  require(isFilledText(song.artist, maxNameLength));
  require(song.durationMs >= 1 && song.durationMs <= maxDurationMs);
  require(isOptionalFilledText(song.attribution, maxTextLength));
  require(!song.lyrics.empty() && song.lyrics.size() <= maxLyricLines);
  require(song.insights.size() <= maxInsights);

  lineIds.clear();
  for (const SongCue& cue : song.lyrics) lineIds.push_back(cue.id);
  require(!hasDuplicates(lineIds));  // leaves lineIds sorted for the cueID look-up below
  insightIds.clear();
  for (const SongInsight& insight : song.insights) insightIds.push_back(insight.id);
  require(!hasDuplicates(insightIds));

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
    require(std::ranges::binary_search(lineIds, std::string_view(insight.cueID)));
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

  std::vector<std::string_view> songIds;
  songIds.reserve(songs.size());
  for (const Song& song : songs) songIds.emplace_back(song.id);
  require(!hasDuplicates(songIds));

  std::vector<std::string_view> lineIds;
  std::vector<std::string_view> insightIds;
  lineIds.reserve(maxLyricLines);
  insightIds.reserve(maxInsights);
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
