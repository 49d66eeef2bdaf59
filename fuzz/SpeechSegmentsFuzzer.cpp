// Any text and range: the three segments always join back to the text, and
// a split happens only for a range inside the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "LearningCore/speaking/SpeechSegments.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  // The first four bytes are the range (two signed 16-bit numbers, widened
  // so that huge values are tried too); the rest is the text.
  std::optional<Utf16Range> range;
  if (size >= 4) {
    std::int16_t start = 0;
    std::int16_t length = 0;
    std::memcpy(&start, data, 2);
    std::memcpy(&length, data + 2, 2);
    range = Utf16Range{.start = start, .length = length};
    if (start == INT16_MIN) range->start = INT64_MIN;
    if (length == INT16_MAX) range->length = INT64_MAX;
    data += 4;
    size -= 4;
  }
  const std::string text(fuzz::bytesOf(data, size));
  const SpeechSegments segments(text, range);
  fuzz::require(segments.before + segments.active + segments.after == text);
  if (!range || range->length <= 0 || range->start < 0) {
    fuzz::require(segments.before == text);
  }
  fuzz::require(segments.active.empty() == (segments.before == text));
  return 0;
}
