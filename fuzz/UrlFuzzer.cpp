// Any text: URL parsing never crashes, and a query value built by the
// library always reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto parts = lc::parseUrl(text)) static_cast<void>(parts->pathExtension());
  static_cast<void>(lc::parseInstant(text));
  const auto built = lc::parseUrl(lc::buildUrl("quivo", "practice", "/word", {{"id", text}}));
  if (!built || built->queryItems.size() != 1 || built->queryItems[0].value != text) {
    __builtin_trap();
  }
  return 0;
}
