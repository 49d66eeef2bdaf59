// Deterministic inputs for the benchmarks and the memory check: every
// document is generated from a fixed seed, so two runs (and two machines)
// measure the same bytes. Nothing is downloaded or read from the tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Instant.h"

namespace lc {
struct AppState;
struct PhraseCatalog;
struct QuickPracticeSnapshot;
struct Song;
struct SongCatalog;
}  // namespace lc

namespace bench {

// 2026-12-15T08:30:00Z: the "now" of every generated document.
inline constexpr lc::Instant benchNow{787480200.0};
inline constexpr const char* benchTimeZone = "Asia/Ho_Chi_Minh";
inline constexpr const char* snapshotRevision = "6B1D3C57-0F7E-4C2A-9D4B-2E8F1A6C9B30";

// SplitMix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

// `words` words drawn from a small English / Vietnamese vocabulary.
std::string englishWords(Random& random, std::size_t words);
std::string vietnameseWords(Random& random, std::size_t words);

// --- Widget snapshot -------------------------------------------------------

// The size a typical host app writes: 200 short cards, 2,000 due dates and
// one day of new-word reviews; about 40 KB.
lc::QuickPracticeSnapshot typicalSnapshot();
// 200 cards with long texts, 1,000 reviews, and due dates until the encoded
// document is as close to `targetBytes` as whole dates allow, never above.
lc::QuickPracticeSnapshot snapshotOfSize(std::size_t targetBytes);
// The largest document the widget accepts, less a few bytes.
inline constexpr std::size_t maximalSnapshotBytes = 2'000'000;

// The interaction that shows the first eligible card of `snapshot` at
// benchNow, unrevealed; encoded as the widget writes it.
std::string interactionJsonFor(const lc::QuickPracticeSnapshot& snapshot);

// Writes widget-study.json (the maximal snapshot) and widget-interaction.json
// into `directory`, creating it.
void writeMaximalContainer(const std::filesystem::path& directory);
// The same with the typical snapshot.
void writeTypicalContainer(const std::filesystem::path& directory);

// --- Learner state ---------------------------------------------------------

// 5,000 progress records, `reviews` reviews, 500 speaking attempts (half of
// them assessed), 200 bookmarks and a session in progress.
lc::AppState heavyLearnerState(std::size_t reviews = 50'000);
// Saves heavyLearnerState() to `file` as the state repository does.
void writeHeavyLearnerState(const std::filesystem::path& file);

// --- Catalogs --------------------------------------------------------------

// `phrases` phrases in 20 topics, with Vietnamese meanings, usage notes and
// examples; every fifth carries a reel link.
lc::PhraseCatalog phraseCatalog(std::size_t phrases = 10'000);

// 500 songs of `linesPerSong` lines and `insightsPerSong` insights, with
// every length limit reached somewhere: 80-character ids, 200-character
// titles, artists and terms, 30-minute durations, English lyric lines of
// 2,000 characters (every tenth line), and Vietnamese texts at their limits
// in characters (so longer in bytes): attributions, line meanings and notes
// of 2,000, insight meanings of 1,000.
lc::SongCatalog maximalSongCatalog(std::size_t linesPerSong = 100,
                                   std::size_t insightsPerSong = 20);

// One song of `lines` ordinary lyric lines (six to twelve words, some
// apostrophes and punctuation).
lc::Song songWithLines(std::size_t lines);

}  // namespace bench
