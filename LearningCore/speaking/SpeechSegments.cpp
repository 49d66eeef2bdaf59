#include "LearningCore/speaking/SpeechSegments.h"

#include <algorithm>
#include <vector>

#include "LearningCore/foundation/Text.h"

namespace lc {
namespace {

bool isBoundary(const std::vector<std::int32_t>& boundaries, std::int64_t offset) {
  return std::binary_search(boundaries.begin(), boundaries.end(), offset,
                            [](std::int64_t a, std::int64_t b) { return a < b; });
}

}  // namespace

SpeechSegments::SpeechSegments(std::string_view text, std::optional<Utf16Range> range)
    : before(text) {
  if (!range || range->start < 0 || range->length <= 0) return;
  // Text that is not UTF-8 would come back from UTF-16 with replacement
  // characters, and the segments would no longer join to it: keep it whole.
  if (!text::isValidUtf8(text)) return;
  const std::u16string utf16 = text::toUtf16(text);
  const auto size = static_cast<std::int64_t>(utf16.size());
  // Written as a difference so that no start and length, however large, can
  // overflow: both are known to be non-negative here.
  if (range->start > size || range->length > size - range->start) return;
  const std::int64_t start = range->start;
  const std::int64_t end = start + range->length;

  const std::vector<std::int32_t> boundaries = text::graphemeBoundaries(utf16);
  if (!isBoundary(boundaries, start) || !isBoundary(boundaries, end)) return;

  const std::u16string_view whole(utf16);
  before = text::toUtf8(whole.substr(0, static_cast<std::size_t>(start)));
  active = text::toUtf8(
      whole.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  after = text::toUtf8(whole.substr(static_cast<std::size_t>(end)));
}

}  // namespace lc
