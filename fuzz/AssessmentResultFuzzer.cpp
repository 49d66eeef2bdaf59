// Any bytes as an assessment result: a decoding error, or a result whose JSON
// reads back equal and whose score check agrees with a plain reading of the
// scores.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "LearningCore/speaking/AssessmentResult.h"
#include "LearningCore/speaking/detail/AssessmentResultJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool inRange(const std::optional<double>& score) {
  return !score || (std::isfinite(*score) && *score >= 0 && *score <= 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    const auto result = json::decode<AssessmentResult>(fuzz::bytesOf(data, size));
    fuzz::requireRoundTrip(result);
    bool valid = inRange(result.accuracy) && inRange(result.fluency) &&
                 inRange(result.completeness) && inRange(result.prosody);
    if (result.words) {
      for (const auto& word : *result.words) valid = valid && inRange(word.accuracy);
    }
    if (result.contentScores) {
      for (const auto& [name, score] : *result.contentScores) valid = valid && inRange(score);
    }
    fuzz::require(result.hasValidScores() == valid);
  } catch (const json::DecodingError&) {
  }
  return 0;
}
