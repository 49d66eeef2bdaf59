// Any bytes as a content bundle: a decoding error, a refusal, or a bundle
// whose JSON loads back equal.
#include <cstddef>
#include <cstdint>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/LearningError.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    const ContentBundle bundle = ContentBundle::load(fuzz::bytesOf(data, size));
    fuzz::require(bundle.uniqueWordCount() <= bundle.words.size());
    fuzz::require(ContentBundle::load(json::encode(bundle)) == bundle);
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  return 0;
}
