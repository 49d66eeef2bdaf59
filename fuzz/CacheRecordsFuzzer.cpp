// Any bytes as a phrase cache or a song cache file: decoding fails only with
// a decoding error, and a record that decodes re-encodes to bytes that decode
// to the same record and encode to the same bytes again. Validation refuses
// only with a refusal, and a valid record round-trips the same way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/phrases/PhraseCatalogRepository.h"
#include "LearningCore/phrases/detail/PhraseCatalogRepositoryJson.h"
#include "LearningCore/songs/SongCatalogRepository.h"
#include "LearningCore/songs/detail/SongCatalogRepositoryJson.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  const auto bytes = fuzz::bytesOf(data, size);
  try {
    auto phrases = json::decode<CachedPhraseCatalog>(bytes);
    fuzz::requireRoundTrip(phrases);
    phrases.catalog = std::move(phrases.catalog).validated();
    fuzz::requireRoundTrip(phrases);
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  try {
    auto songs = json::decode<SongCatalogRepository::Cache>(bytes);
    fuzz::requireRoundTrip(songs);
    songs.catalog = std::move(songs.catalog).validated();
    fuzz::requireRoundTrip(songs);
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  return 0;
}
