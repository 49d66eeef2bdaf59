// Any text as a deep link: parsing never fails, and a link it accepts is
// inside the grammar (scheme, host and path as written, so no user,
// password or port; no fragment) and names a route whose own link parses
// back to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Text.h"
#include "LearningCore/quickpractice/QuickPracticeRoute.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  const std::string_view text = fuzz::bytesOf(data, size);
  const auto route = QuickPracticeRoute::parse(text);
  if (route) {
    fuzz::require(text.starts_with("quivo://practice/"));
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      fuzz::require(byte > 0x20 && byte < 0x7f);  // nothing outside printable ASCII
      fuzz::require(c != '#');                    // no fragment, not even an empty one
    }
    if (route->which() == QuickPracticeRoute::Case::word) {
      fuzz::require(!route->wordId().empty());
      fuzz::require(
          text::graphemeCountAtMost(route->wordId(), QuickPracticeRoute::maximumWordIdLength));
    } else {
      fuzz::require(route->wordId().empty());
      fuzz::require(text.find('?') == std::string_view::npos);
    }
    const auto again = QuickPracticeRoute::parse(route->url());
    fuzz::require(again && *again == *route);
  }
  // Any word id makes a link that parses back to it, or none at all when the
  // id is outside the grammar (empty, too long, not UTF-8).
  const auto built = QuickPracticeRoute::parse(QuickPracticeRoute::word(std::string(text)).url());
  if (built) fuzz::require(built->wordId() == text);
  return 0;
}
