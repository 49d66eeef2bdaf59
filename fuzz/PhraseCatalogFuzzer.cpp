// Any bytes as a phrase catalog: decoding never fails otherwise than with a
// decoding error, validation only with a refusal, and a valid catalog
// re-encodes to one that loads back equal. The search index answers every
// query exactly as the catalog's own filter does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/library/PhraseSearchIndex.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Queries drawn from the input and from the catalog itself: pieces of the
// raw bytes (any text at all), and pieces of the phrases' own fields, which
// are the ones that hit.
std::vector<std::string> queriesFor(std::string_view bytes, const lc::PhraseCatalog& catalog) {
  std::vector<std::string> queries = {"", " ", std::string(bytes.substr(0, 12))};
  if (bytes.size() > 12) queries.emplace_back(bytes.substr(bytes.size() - 6));
  for (std::size_t i = 0; i < catalog.phrases.size() && i < 4; ++i) {
    const lc::Phrase& phrase = catalog.phrases[i];
    for (const std::string* field : {&phrase.textEn, &phrase.meaningVi, &phrase.usageVi}) {
      queries.push_back(field->substr(0, 5));
      queries.push_back(field->substr(field->size() / 2));
    }
  }
  for (std::size_t i = 0; i < catalog.topics.size() && i < 2; ++i) {
    queries.push_back(catalog.topics[i].titleVi.substr(0, 4));
  }
  return queries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  using fuzz::require;
  const auto bytes = fuzz::bytesOf(data, size);
  try {
    const PhraseCatalog decoded = PhraseCatalog::decode(bytes);
    const std::string once = decoded.encode();
    require(PhraseCatalog::decode(once).encode() == once);
    const PhraseCatalog catalog = PhraseCatalog::load(bytes);
    require(PhraseCatalog::load(catalog.encode()).encode() == catalog.encode());
    for (const Phrase& phrase : catalog.phrases) {
      static_cast<void>(phrase.reelEmbedURL());
      static_cast<void>(phrase.exampleSentence());
    }

    // The index against the filter it stands for, over queries, topics and
    // saved-only with a bookmark set of every other phrase.
    const PhraseSearchIndex index(catalog);
    std::set<std::string> bookmarks;
    for (std::size_t i = 0; i < catalog.phrases.size(); i += 2) {
      bookmarks.insert(catalog.phrases[i].id);
    }
    std::vector<std::optional<std::string_view>> topics = {std::nullopt, "no-such-topic"};
    if (!catalog.topics.empty()) topics.emplace_back(catalog.topics.front().id);
    for (const std::string& query : queriesFor(bytes, catalog)) {
      for (const auto& topic : topics) {
        for (const bool savedOnly : {false, true}) {
          require(index.search(query, topic, savedOnly, bookmarks) ==
                  catalog.filtered(query, topic, savedOnly, bookmarks));
        }
      }
    }
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  return 0;
}
