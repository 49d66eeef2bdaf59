// Any text: URL parsing never crashes, a query value built by the library
// always reads back unchanged, and an instant read from the text survives
// its ISO 8601 form (to the microsecond the form keeps).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Url.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The instants whose ISO form has a four-digit year.
bool hasFourDigitYear(lc::Instant instant) {
  static const lc::Instant first = *lc::parseIso8601("0000-01-01T00:00:00Z");
  static const lc::Instant last = *lc::parseIso8601("9999-12-31T23:59:59Z");
  return instant >= first && instant < last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lc::fuzz::require;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto parts = lc::parseUrl(text)) static_cast<void>(parts->pathExtension());
  const auto built = lc::parseUrl(lc::buildUrl("quivo", "practice", "/word", {{"id", text}}));
  require(built && built->queryItems.size() == 1 && built->queryItems[0].value == text);

  if (const auto instant = lc::parseInstant(text); instant && hasFourDigitYear(*instant)) {
    const std::string iso = lc::toIso8601(*instant);
    const auto again = lc::parseIso8601(iso);
    require(again.has_value());
    // Half a microsecond of rounding, and the double's own spacing at this
    // magnitude for the sums on either side.
    const double magnitude = std::abs(instant->seconds) + 1e9;
    const double spacing =
        std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
    require(std::abs(again->seconds - instant->seconds) <= 0.5e-6 + 8 * spacing);
  }
  return 0;
}
