// Any bytes as a phrase catalog: decoding never fails otherwise than with a
// decoding error, validation only with a refusal, and a valid catalog
// re-encodes to one that loads back equal and can be searched.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  const auto bytes = fuzz::bytesOf(data, size);
  try {
    const PhraseCatalog decoded = PhraseCatalog::decode(bytes);
    const std::string once = decoded.encode();
    fuzz::require(PhraseCatalog::decode(once).encode() == once);
    const PhraseCatalog catalog = PhraseCatalog::load(bytes);
    fuzz::require(PhraseCatalog::load(catalog.encode()).encode() == catalog.encode());
    for (const Phrase& phrase : catalog.phrases) {
      static_cast<void>(phrase.reelEmbedURL());
      static_cast<void>(phrase.exampleSentence());
    }
    // Search with a piece of the document itself as the query.
    const std::string query(bytes.substr(0, std::min<std::size_t>(bytes.size(), 12)));
    static_cast<void>(catalog.filtered(query, std::nullopt, false, std::set<std::string>{}));
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  return 0;
}
