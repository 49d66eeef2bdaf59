/*
 * Checks a decoded song catalog against its content rules and converts it to and from JSON.
 * validate() tests the catalog as a whole first, then hands each song in order to validateSong;
 * the first broken rule leaves through refuse as an exception that names the place. Repeated ids
 * are looked for before the per-item checks, and the line ids gathered there later resolve each
 * insight's cueID. Decoding applies none of these rules, so a caller has to run validate() or
 * validated() itself, while warnings() reports without throwing.
 */
#include "LearningCore/songs/SongCatalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Diagnostic.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/foundation/Url.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"

namespace lc {
namespace {

// Several messages below spell these limits out as literal text (80, 500, 1000, 4096, 1800000), so
// a changed limit needs its message changed too.
constexpr std::size_t maxSongs = 500;
constexpr std::size_t maxLyricLines = 1000;
constexpr std::size_t maxInsights = 500;
constexpr std::int64_t maxDurationMs = 1'800'000;
constexpr std::size_t maxIdLength = 80;
constexpr std::size_t maxNameLength = 200;      // title, artist, insight term
constexpr std::size_t maxMeaningLength = 1000;  // insight meaning
constexpr std::size_t maxTextLength = 2000;     // lyric text and meaning, notes, attribution
constexpr std::size_t maxMediaUrlLength = 4096;

using diagnostic::quote;
using diagnostic::record;

// The details are built only once a rule has failed, so the happy path
// formats nothing.
[[noreturn]] void refuse(std::string detail) {
  throw LearningError(LearningError::invalidContent, std::move(detail));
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
  // The first byte of a non-ASCII character fails this test whether char is signed or not: as a
  // negative value it is below ' ', as an unsigned one it is above '\x7f'. isBlank then decides.
  const bool startsPrintable = !text.empty() && text.front() > ' ' && text.front() < '\x7f';
  return (startsPrintable || !text::isBlank(text)) && text::graphemeCountAtMost(text, limit);
}

bool isOptionalFilledText(const std::optional<std::string>& text, std::size_t limit) {
  return !text || isFilledText(*text, limit);
}

// Why isFilledText refused `text`.
std::string textProblem(std::string_view text, std::size_t limit) {
  // Ruling out blankness first leaves length as the only reason isFilledText can have failed. The
  // full count is taken only here, for the message.
  if (text::isBlank(text)) return "blank";
  return "longer than " + std::to_string(limit) + " characters (" +
         std::to_string(text::graphemeCount(text)) + ")";
}

// Expects an id that isValidId has refused: once empty and too long are ruled out, a disallowed
// character is the only cause left.
std::string idProblem(std::string_view id) {
  if (id.empty()) return "empty id";
  if (id.size() > maxIdLength) return "id longer than 80 characters";
  return "id " + quote(id) + " may hold only ASCII letters, digits, \"_\" and \"-\"";
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `extension` is folded, so the entries of allowedMediaExtensions must stay lower case. "MP3"
// matches "mp3"; "mp33" does not, because the lengths differ.
bool isAllowedMediaExtension(std::string_view extension) {
  return std::ranges::any_of(SongCatalog::allowedMediaExtensions, [&](std::string_view allowed) {
    return std::ranges::equal(extension, allowed,
                              [](char a, char b) { return asciiLower(a) == b; });
  });
}

// Why `text` is not a valid media address; empty when it is one.
std::string mediaUrlProblem(std::string_view text) {
  const std::optional<UrlParts> url = parseUrl(text);
  if (!url) return quote(text) + " is not a URL";
  if (!text::graphemeCountAtMost(text, maxMediaUrlLength)) return "longer than 4096 characters";
  // The scheme as written: "HTTPS" is refused.
  if (url->scheme != "https") return quote(text) + ": scheme must be https";
  if (!url->host || url->host->empty()) return quote(text) + ": has no host";
  if (url->user || url->password || url->fragment) {
    return quote(text) + ": no user, password or fragment is allowed";
  }
  if (!isAllowedMediaExtension(url->pathExtension())) {
    return quote(text) + ": path must end in .mp3 or .mp4";
  }
  return {};
}

// The index of the first item before `index` with the same id.
template <class Item>
std::size_t firstWithId(const std::vector<Item>& items, std::size_t index) {
  // The scan is linear, but it runs only after IdSet has found a repeat, so at most once per
  // refused catalog. It stops at `index` itself if no earlier item matches.
  std::size_t first = 0;
  while (first < index && items[first].id != items[index].id) ++first;
  return first;
}

// A set of ids for duplicate checks and look-ups: open addressing over
// views of the catalog's own strings, its slots reused from song to song, so
// checking a whole catalog allocates almost nothing and never sorts.
class IdSet {
 public:
  // Empties the set and makes room for `count` ids.
  void reset(std::size_t count) {
    // A power of two lets `mask_` stand in for a modulo, and at least twice `count` leaves free
    // slots to end every probe. For 20 ids the capacity doubles from 16 to 32 to 64 and stops,
    // since 64 is not below 40.
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    // The vector never shrinks. A small song after a large one clears and uses only the first
    // `capacity` slots, and `mask_` keeps probes inside that part.
    if (slots_.size() < capacity) slots_.resize(capacity);
    mask_ = capacity - 1;
    std::fill(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(capacity), Slot{});
  }

  // Adds `id`; false when it was already there.
  bool insert(std::string_view id) {
    // find returns either the slot that holds `id` or the free slot where it belongs, so one probe
    // serves both the duplicate test and the insertion.
    Slot& slot = find(id);
    if (slot.used) return false;
    slot = Slot{.id = id, .used = true};
    return true;
  }

  // Needs an earlier reset, even one for zero ids: before it there are no slots to probe.
  [[nodiscard]] bool contains(std::string_view id) { return find(id).used; }

 private:
  struct Slot {
    // A view, not a copy: the inserted strings must stay alive and unchanged until the next reset.
    std::string_view id;
    bool used = false;
  };

  Slot& find(std::string_view id) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char byte : id) {
      hash ^= static_cast<unsigned char>(byte);
      hash *= 0x100000001b3ULL;
    }
    // Linear probing that wraps through the mask: with capacity 16, index 15 is followed by (15 +
    // 1) & 15 = 0. Ids are never removed singly, so reaching a free slot proves that `id` is
    // absent. A completely full table would make a search for a new id endless, so insert no more
    // ids than reset made room for.
    for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
      Slot& slot = slots_[index];
      if (!slot.used || slot.id == id) return slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Checks one song. The id sets are scratch space reused from song to song.
void validateSong(const Song& song, std::size_t songIndex, IdSet& lineIds, IdSet& insightIds) {
  const auto place = [&] { return record("songs", songIndex, song.id); };
  if (!(isValidId(song.id))) refuse(place() + ".id: " + idProblem(song.id));
  if (!(isFilledText(song.title, maxNameLength)))
    refuse(place() + ".title: " + textProblem(song.title, maxNameLength));
  if (!(isFilledText(song.artist, maxNameLength)))
    refuse(place() + ".artist: " + textProblem(song.artist, maxNameLength));
  if (!(song.durationMs >= 1 && song.durationMs <= maxDurationMs))
    refuse(place() + ".durationMs: " + std::to_string(song.durationMs) +
           " is outside 1 to 1800000 ms (30 minutes)");
  if (!(isOptionalFilledText(song.attribution, maxTextLength)))
    refuse(place() + ".attribution: " + textProblem(*song.attribution, maxTextLength));
  if (!(!song.lyrics.empty())) refuse(place() + ".lyrics: no lyric lines");
  if (!(song.lyrics.size() <= maxLyricLines))
    refuse(place() + ".lyrics: " + std::to_string(song.lyrics.size()) + " lines, more than 1000");
  if (!(song.insights.size() <= maxInsights))
    refuse(place() + ".insights: " + std::to_string(song.insights.size()) +
           " insights, more than 500");

  // Repeats are looked for before the form of each id is checked, so two empty ids are reported as
  // repeated, not as empty. The set must stay filled after this loop, because the insight checks
  // look up cueID in it.
  lineIds.reset(song.lyrics.size());
  for (std::size_t index = 0; index < song.lyrics.size(); ++index) {
    if (!(lineIds.insert(song.lyrics[index].id)))
      refuse(place() + " " +
             diagnostic::repeatedId("lyrics", index, song.lyrics[index].id,
                                    firstWithId(song.lyrics, index)));
  }
  insightIds.reset(song.insights.size());
  for (std::size_t index = 0; index < song.insights.size(); ++index) {
    if (!(insightIds.insert(song.insights[index].id)))
      refuse(place() + " " +
             diagnostic::repeatedId("insights", index, song.insights[index].id,
                                    firstWithId(song.insights, index)));
  }

  if (song.mediaURL) {
    const std::string problem = mediaUrlProblem(*song.mediaURL);
    if (!(problem.empty())) refuse(place() + ".mediaURL: " + problem);
  }

  // Sorted, not overlapping, inside the song; a line may start where the
  // previous one ended.
  std::int64_t previousEnd = 0;
  for (std::size_t index = 0; index < song.lyrics.size(); ++index) {
    const SongCue& cue = song.lyrics[index];
    const auto line = [&] { return place() + " " + record("lyrics", index, cue.id); };
    if (!(isValidId(cue.id))) refuse(line() + ".id: " + idProblem(cue.id));
    // Starting from 0, this also refuses a negative start on the first line. After a line of 0 to
    // 1000 ms, a start at 1000 passes and one at 999 fails. Song::activeCue needs this order: it
    // searches by start and then looks at only the last line that has started.
    if (!(cue.startMs >= previousEnd))
      refuse(line() + ": starts at " + std::to_string(cue.startMs) +
             " ms, before the previous line ends (" + std::to_string(previousEnd) + " ms)");
    if (!(cue.startMs < cue.endMs))
      refuse(line() + ": ends at " + std::to_string(cue.endMs) + " ms, not after its start (" +
             std::to_string(cue.startMs) + " ms)");
    // The last line may end exactly when the song does.
    if (!(cue.endMs <= song.durationMs))
      refuse(line() + ": ends at " + std::to_string(cue.endMs) +
             " ms, after the song ends (durationMs " + std::to_string(song.durationMs) + ")");
    if (!(isFilledText(cue.textEn, maxTextLength)))
      refuse(line() + ".textEn: " + textProblem(cue.textEn, maxTextLength));
    if (!(isOptionalFilledText(cue.meaningVi, maxTextLength)))
      refuse(line() + ".meaningVi: " + textProblem(*cue.meaningVi, maxTextLength));
    previousEnd = cue.endMs;
  }

  for (std::size_t index = 0; index < song.insights.size(); ++index) {
    const SongInsight& insight = song.insights[index];
    const auto item = [&] { return place() + " " + record("insights", index, insight.id); };
    if (!(isValidId(insight.id))) refuse(item() + ".id: " + idProblem(insight.id));
    // The set was reset for this song, so a line id that exists only in another song does not
    // count.
    if (!(lineIds.contains(insight.cueID)))
      refuse(item() + ".cueID: " + quote(insight.cueID) + " names no lyric line of the song");
    if (!(isFilledText(insight.term, maxNameLength)))
      refuse(item() + ".term: " + textProblem(insight.term, maxNameLength));
    if (!(isFilledText(insight.meaningVi, maxMeaningLength)))
      refuse(item() + ".meaningVi: " + textProblem(insight.meaningVi, maxMeaningLength));
    if (!(isOptionalFilledText(insight.noteVi, maxTextLength)))
      refuse(item() + ".noteVi: " + textProblem(*insight.noteVi, maxTextLength));
  }
}

}  // namespace

void SongCatalog::validate() const {
  if (!(schemaVersion == 1))
    refuse("schemaVersion: " + std::to_string(schemaVersion) +
           " is not supported (this version reads 1)");
  if (!(songs.size() <= maxSongs))
    refuse("songs: " + std::to_string(songs.size()) + " songs, more than 500");
  if (songs.empty()) return;

  IdSet songIds;
  songIds.reset(songs.size());
  // Song ids are compared across the whole catalog before any song is checked, so a repeat near
  // the end is reported ahead of a blank title in the first song.
  for (std::size_t index = 0; index < songs.size(); ++index) {
    if (!(songIds.insert(songs[index].id)))
      refuse(diagnostic::repeatedId("songs", index, songs[index].id, firstWithId(songs, index)));
  }

  IdSet lineIds;
  IdSet insightIds;
  for (std::size_t index = 0; index < songs.size(); ++index) {
    validateSong(songs[index], index, lineIds, insightIds);
  }
}

SongCatalog SongCatalog::validated() const& {
  validate();
  return *this;
}

SongCatalog SongCatalog::validated() && {
  // The move comes last, so a failed rule throws while the caller's catalog is still intact.
  validate();
  return std::move(*this);
}

std::vector<std::string> SongCatalog::warnings() const {
  std::vector<std::string> out;
  for (std::size_t index = 0; index < songs.size(); ++index) {
    const Song& song = songs[index];
    // This does not depend on validate(), so a zero or negative duration is listed too; in a
    // catalog that passed, only 1 to 999 ms can appear.
    if (song.durationMs < 1000) {
      out.push_back(record("songs", index, song.id) +
                    ".durationMs: " + std::to_string(song.durationMs) +
                    " ms is under one second; durations are in milliseconds");
    }
  }
  return out;
}

SongCatalog SongCatalog::decode(std::string_view json) { return json::decode<SongCatalog>(json); }

std::string SongCatalog::encode() const { return json::encode(*this); }

}  // namespace lc
