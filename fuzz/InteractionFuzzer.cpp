// Any bytes as the widget's interaction file, against a fixed snapshot: a
// decoding error, or an interaction the widget can show and tap through
// without failing, whose JSON reads back the same. The widget's fast reading
// vouches only for what decoding accepts, with the same value.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"
#include "fuzz/FuzzSupport.h"

namespace {

const lc::QuickPracticeSnapshot& snapshot() {
  static const auto value =
      lc::json::decode<lc::QuickPracticeSnapshot>(
          R"({"schemaVersion":1,"revision":"R1","updatedAt":200,"cards":[)"
          R"({"id":"word:apple","wordID":"apple","term":"apple","meaningVi":"táo",)"
          R"("subtitle":"/apple/","dueAt":100.5},)"
          R"({"id":"insight:s1","term":"phrase","meaningVi":"cụm","subtitle":"Insight"}],)"
          R"("dueDates":[100.5],"dailyGoal":10,"recentNewReviews":[]})")
          .validated();
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  ReadBuffer buffer(simdjson::SIMDJSON_PADDING);
  if (size > 0) std::memcpy(buffer.reserve(size), data, size);
  buffer.setSize(size);
  QuickPracticeInteraction fast;
  const bool vouched =
      lumora::detail::readInteractionInPlace(buffer.bytes(), buffer.padding(), fast);
  try {
    auto interaction = json::decode<QuickPracticeInteraction>(fuzz::bytesOf(data, size));
    fuzz::require(!vouched || fast == interaction);
    fuzz::requireRoundTrip(interaction);
    const Calendar calendar = Calendar::utc();
    const Instant at{300};
    const auto shown = interaction.card(snapshot(), at, calendar);
    fuzz::require(shown.has_value());  // the snapshot always has an eligible card
    static_cast<void>(interaction.isRevealed(snapshot(), at, calendar));
    for (const CardAction action : {CardAction::reveal, CardAction::next}) {
      QuickPracticeInteraction next = interaction;
      const std::string cardId = next.card(snapshot(), at, calendar)->id;
      if (next.apply(snapshot(), {.revision = "R1", .cardID = cardId, .action = action, .at = at},
                     calendar)) {
        fuzz::require(next.revision == "R1");
        fuzz::require(next.card(snapshot(), at, calendar).has_value());
      }
    }
  } catch (const json::DecodingError&) {
    fuzz::require(!vouched);
  }
  return 0;
}
