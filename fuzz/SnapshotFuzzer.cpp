// Any bytes as a widget snapshot: a decoding error, a refusal of validated(),
// or a snapshot whose queries answer and whose JSON reads back the same.
#include <cstddef>
#include <cstdint>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    const auto snapshot = json::decode<QuickPracticeSnapshot>(fuzz::bytesOf(data, size));
    fuzz::requireRoundTrip(snapshot);
    const QuickPracticeSnapshot& valid = snapshot.validated();
    const Instant at = valid.updatedAt;
    const auto eligible = valid.eligibleCards(at, Calendar::utc());
    fuzz::require(eligible.size() <= valid.cards.size());
    fuzz::require(valid.dueCount(at) >= 0);
    fuzz::require(valid.hasSameContent(valid));
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }
  return 0;
}
