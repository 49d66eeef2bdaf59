// The catalogs on the host app's side: a search keystroke over 10,000
// phrases, validating the largest song catalog, blanking a long song's
// lyrics, and confirming a catalog on a 304 reply.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "LearningCore/catalog/CatalogLoader.h"
#include "LearningCore/foundation/Regex.h"
#include "LearningCore/foundation/Sha256.h"
#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/SearchNormalization.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/songs/SongLyricsMask.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "bench/Inputs.h"
#include "bench/Support.h"

namespace bench {
namespace {

// --- Phrase search ----------------------------------------------------------

// What a learner types into the library's search box.
constexpr std::string_view phraseQuery = "Cảm ơn";

// Members are initialised in declaration order, so catalog has to stay above index, whose
// initialiser reads it.
struct PhraseInput {
  lc::PhraseCatalog catalog = phraseCatalog();
  lc::PhraseSearchIndex index{catalog};
  // The same search texts, back to back, as the index keeps them, and where
  // each row's text ends.
  std::string texts;
  // Row i runs from the previous entry, or 0 for the first row, up to its own entry. Texts of 5
  // and 7 bytes give ends 5 and 12, so the second row is bytes 5 to 11.
  std::vector<std::size_t> rowEnds;
};

// Built once, on the first call, and shared by the three phrase benchmarks. Each calls it before
// its timed loop, so the set-up is never part of a measurement.
const PhraseInput& phrases() {
  static const PhraseInput input = [] {
    PhraseInput made;
    std::map<std::string, std::string> titles;
    for (const auto& topic : made.catalog.topics) titles.emplace(topic.id, topic.titleVi);
    for (const auto& phrase : made.catalog.phrases) {
      // The lookup inserts an empty title when a phrase names a topic the catalog lacks, so such a
      // phrase still gets a row.
      made.texts += lc::phraseSearchText(phrase, titles[phrase.topicID]);
      made.rowEnds.push_back(made.texts.size());
    }
    return made;
  }();
  return input;
}

void phraseSearchRows(benchmark::State& state) {
  const PhraseInput& input = phrases();
  const std::set<std::string> bookmarks;
  std::size_t hits = 0;
  for (auto _ : state) {
    auto rows = input.index.searchRows(phraseQuery, std::nullopt, false, bookmarks);
    // Assigned rather than added, so the counter reports the rows of one search however many
    // iterations run. It can be set against the baseline's count.
    hits = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

// Same query and filter arguments as phraseSearchRows, so the two timings differ only by which
// search method is called.
void phraseSearchCopies(benchmark::State& state) {
  const PhraseInput& input = phrases();
  const std::set<std::string> bookmarks;
  for (auto _ : state) {
    auto found = input.index.search(phraseQuery, std::nullopt, false, bookmarks);
    benchmark::DoNotOptimize(found);
  }
}

// memmem over each row's prepared text for the already folded needle,
// moving on to the next row at its first hit (as a search does), counting
// the rows that hit.
void phraseSearchBaseline(benchmark::State& state) {
  const PhraseInput& input = phrases();
  // Folded once outside the loop: the baseline pays for the scan alone, while the index is handed
  // the raw query on every pass.
  const std::string needle = lc::searchNormalized(phraseQuery);
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    std::size_t start = 0;
    for (const std::size_t end : input.rowEnds) {
      // The length stops at this row's end, so a match cannot straddle two rows. With rows "ab"
      // and "cd" stored as "abcd", the needle "bc" is not a hit.
      if (::memmem(input.texts.data() + start, end - start, needle.data(), needle.size()) !=
          nullptr) {
        ++hits;
      }
      // Runs on a hit and on a miss alike; the next row begins exactly where this one ended.
      start = end;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK(phraseSearchRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(phraseSearchBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(phraseSearchCopies)->Unit(benchmark::kMicrosecond);

// --- Song catalog validation ------------------------------------------------

struct SongInput {
  lc::SongCatalog catalog;
  std::string bytes;
  simdjson::padded_string padded;
};

const SongInput& songs() {
  static const SongInput input = [] {
    SongInput made;
    made.bytes = maximalSongCatalog().encode();
    // Decoded from the encoded bytes, so the catalog being validated and the document the baseline
    // decodes have the same content.
    made.catalog = lc::SongCatalog::decode(made.bytes);
    made.padded = simdjson::padded_string(made.bytes);
    return made;
  }();
  return input;
}

void songCatalogValidate(benchmark::State& state) {
  const SongInput& input = songs();
  for (auto _ : state) {
    input.catalog.validate();
    // The call leaves no result to hand to DoNotOptimize, so a memory barrier marks the end of
    // each pass for the compiler.
    benchmark::ClobberMemory();
  }
  // Validation walks the decoded catalog, not these bytes. The document's size is used so that its
  // throughput reads on the same scale as the decoding baseline's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes.size()));
  state.counters["bytes"] = static_cast<double>(input.bytes.size());
}

// Decoding the same document into the catalog that validation then checks.
void songCatalogValidateBaseline(benchmark::State& state) {
  const SongInput& input = songs();
  for (auto _ : state) {
    // Constructed and destroyed within each pass, so the time includes freeing the catalog.
    lc::SongCatalog decoded = lc::SongCatalog::decode(input.bytes);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes.size()));
  state.counters["bytes"] = static_cast<double>(input.bytes.size());
}

BENCHMARK(songCatalogValidate)->Unit(benchmark::kMillisecond);
BENCHMARK(songCatalogValidateBaseline)->Unit(benchmark::kMillisecond);

// --- Lyrics mask -------------------------------------------------------------

const lc::Song& maskSong() {
  static const lc::Song song = songWithLines(1'000);
  return song;
}

void lyricsMask(benchmark::State& state) {
  const lc::Song& song = maskSong();
  for (auto _ : state) {
    // Constant arguments keep the work identical from one iteration to the next.
    auto lines = lc::SongLyricsMask::lines(song, 50, 42);
    benchmark::DoNotOptimize(lines);
  }
}

// Step one of the mask alone: every word of every line, with its key.
void lyricsMaskBaseline(benchmark::State& state) {
  const lc::Song& song = maskSong();
  // Compiled before the loop, so the baseline times matching and key building only.
  const lc::Regex words(lc::SongLyricsMask::wordPattern);
  struct Candidate {
    std::string key;
    // Borrows the line's id. That holds because the song is static and the candidates are dropped
    // at the end of each pass.
    std::string_view cueID;
    lc::TextRange range;
  };
  for (auto _ : state) {
    std::vector<Candidate> candidates;
    for (const auto& line : song.lyrics) {
      // Restarts for every line, so a key is unique by line id and word position: three words in
      // line "c1" give "c1:0", "c1:1" and "c1:2".
      std::size_t index = 0;
      for (const lc::TextRange& range : words.findAll(line.textEn)) {
        candidates.push_back({line.id + ":" + std::to_string(index++), line.id, range});
      }
    }
    benchmark::DoNotOptimize(candidates);
  }
}

BENCHMARK(lyricsMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(lyricsMaskBaseline)->Unit(benchmark::kMicrosecond);

// --- Catalog refresh answered by 304 -------------------------------------------

void catalogNotModified(benchmark::State& state) {
  const std::string bytes = phraseCatalog().encode();
  const std::string endpoint = "https://api.example.com";
  // Both intervals are zero because every pass of the loop is meant to reach the transport rather
  // than be answered by a recent refresh.
  auto loader = lc::CatalogLoader<lc::PhraseCatalog>::make(
      scratchDirectory("catalog") / "phrases.json", /*freshFor=*/0, /*retryAfter=*/0);
  lc::CatalogRefresh refresh{
      .endpoint = endpoint,
      .request = lc::HTTPRequest{.url = endpoint + "/v1/phrases"},
      .at = benchNow,
      .transport =
          [&](const lc::HTTPRequest&, std::stop_token) {
            return lc::CatalogHTTPReply{.data = bytes, .status = 200, .etag = "\"v1\""};
          },
  };
  (void)loader->refresh(refresh);
  refresh.transport = [](const lc::HTTPRequest& request, std::stop_token) {
    // A 304 only makes sense as the answer to a conditional request, so one without the header
    // throws instead of being answered.
    if (!request.value("If-None-Match")) throw std::logic_error("unconditional request");
    // Carries no body, so the snapshot has to come from what the loader kept of the first reply.
    return lc::CatalogHTTPReply{.status = 304};
  };
  for (auto _ : state) {
    auto snapshot = loader->refresh(refresh);
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

// Hashes the whole encoded catalog once per pass, as a yardstick for a refresh that receives no
// new data.
void catalogNotModifiedBaseline(benchmark::State& state) {
  const std::string bytes = phraseCatalog().encode();
  for (auto _ : state) benchmark::DoNotOptimize(lc::sha256Hex(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(catalogNotModified)->Unit(benchmark::kMillisecond);
BENCHMARK(catalogNotModifiedBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
