// A text split around the span being spoken, so the screen can highlight it:
// `before`, `active`, `after`, which join back to the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lc {

// A span of a text in UTF-16 code units, as the speech engine reports it.
struct Utf16Range {
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool operator==(const Utf16Range&) const = default;
};

struct SpeechSegments {
  std::string before;
  std::string active;
  std::string after;

  SpeechSegments() = default;
  SpeechSegments(std::string beforeText, std::string activeText, std::string afterText)
      : before(std::move(beforeText)), active(std::move(activeText)), after(std::move(afterText)) {}

  // Splits UTF-8 `text` around `range`. The whole text lands in `before`
  // (`active` and `after` empty) when the text is not valid UTF-8, or the
  // range is absent, starts below 0, is empty or negative, reaches past the
  // end of the text, or either of its ends falls inside a user-perceived
  // character (a grapheme cluster, such as a letter with a combining mark or
  // an emoji of two UTF-16 units). Never
  // fails, whatever the numbers.
  SpeechSegments(std::string_view text, std::optional<Utf16Range> range);

  bool operator==(const SpeechSegments&) const = default;
};

}  // namespace lc
