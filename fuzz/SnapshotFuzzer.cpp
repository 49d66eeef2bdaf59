// Any bytes as a widget snapshot: a decoding error, a refusal of validated(),
// or a snapshot whose queries answer and whose JSON reads back the same. The
// widget's fast reading (read in place, On-Demand) vouches only for what the
// full reading accepts, with the same content.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  std::optional<QuickPracticeSnapshot> accepted;
  try {
    const auto snapshot = json::decode<QuickPracticeSnapshot>(fuzz::bytesOf(data, size));
    fuzz::requireRoundTrip(snapshot);
    const QuickPracticeSnapshot& valid = snapshot.validated();
    const Instant at = valid.updatedAt;
    const auto eligible = valid.eligibleCards(at, Calendar::utc());
    fuzz::require(eligible.size() <= valid.cards.size());
    fuzz::require(valid.dueCount(at) >= 0);
    fuzz::require(valid.hasSameContent(valid));
    accepted = valid;
  } catch (const json::DecodingError&) {
  } catch (const LearningError&) {
  }

  ReadBuffer buffer(simdjson::SIMDJSON_PADDING);
  if (size > 0) std::memcpy(buffer.reserve(size), data, size);
  buffer.setSize(size);
  lumora::detail::SnapshotView view;
  lumora::detail::EscapedTexts escaped;
  if (lumora::detail::readSnapshotInPlace(buffer.bytes(), buffer.padding(),
                                          lumora::detail::DueDates::keep, view, escaped) &&
      view.usable()) {
    fuzz::require(accepted.has_value() && view.owned() == *accepted);
  }
  return 0;
}
