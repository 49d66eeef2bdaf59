/*
 * Checks how a text is divided around a range into the parts before, active and after. The range
 * counts UTF-16 units while the text is UTF-8, so its ends have to be mapped to byte positions
 * between whole characters. A range that is absent, empty, out of bounds or cuts through a
 * character leaves the whole text in before and the other two parts empty, and so does text that
 * is not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "LearningCore/speaking/SpeechSegments.h"

namespace lc {
namespace {

// With values at the ends of the 64-bit range, adding start and length directly could overflow,
// which is undefined behaviour for signed integers.
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

struct Case {
  const char* name;
  std::string_view text;
  std::optional<Utf16Range> range;
  SpeechSegments expected;
};

TEST(SpeechSegmentsTest, SplitsOnCharacterBoundariesOnly) {
  // "e\u0301" is one character of two UTF-16 units; U+1F600 is one character
  // of a surrogate pair; "é" (U+00E9) takes two UTF-8 bytes but one unit.
  const std::string_view hello = "Hello world";
  // The unit ranges in these two notes exclude their end: the letter and its accent are units 3
  // and 4, and so are the two halves of the emoji.
  const std::string_view combining = "cafe\u0301 au lait";  // é at units 3..5
  const std::string_view emoji = "hi \U0001F600 there";     // emoji at units 3..5
  // "Hello world" has 11 units, so {6, 5} ends exactly at the end and is accepted, while {6, 6}
  // would reach 12. In the combining text {0, 4} would part the e from its accent, and {0, 5}
  // takes both.
  const Case cases[] = {
      {"middle to end", hello, Utf16Range{6, 5}, {"Hello ", "world", ""}},
      {"start", hello, Utf16Range{0, 5}, {"", "Hello", " world"}},
      {"whole text", hello, Utf16Range{0, 11}, {"", "Hello world", ""}},
      {"no range", hello, std::nullopt, {"Hello world", "", ""}},
      {"empty length", hello, Utf16Range{6, 0}, {"Hello world", "", ""}},
      {"negative length", hello, Utf16Range{6, -1}, {"Hello world", "", ""}},
      {"negative start", hello, Utf16Range{-1, 3}, {"Hello world", "", ""}},
      {"past the end", hello, Utf16Range{6, 6}, {"Hello world", "", ""}},
      {"start at the end", hello, Utf16Range{11, 1}, {"Hello world", "", ""}},
      {"whole combined letter", combining, Utf16Range{0, 5}, {"", "cafe\u0301", " au lait"}},
      {"ends inside combined letter", combining, Utf16Range{0, 4}, {"cafe\u0301 au lait", "", ""}},
      {"starts inside combined letter",
       combining,
       Utf16Range{4, 2},
       {"cafe\u0301 au lait", "", ""}},
      {"after combined letter", combining, Utf16Range{6, 2}, {"cafe\u0301 ", "au", " lait"}},
      {"whole emoji", emoji, Utf16Range{3, 2}, {"hi ", "\U0001F600", " there"}},
      {"half an emoji", emoji, Utf16Range{3, 1}, {"hi \U0001F600 there", "", ""}},
      {"from inside an emoji", emoji, Utf16Range{4, 3}, {"hi \U0001F600 there", "", ""}},
      {"offsets count UTF-16 units, not bytes",
       "\u00E9t\u00E9 chaud",
       Utf16Range{0, 3},
       {"", "\u00E9t\u00E9", " chaud"}},
      {"empty text", "", Utf16Range{0, 1}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    const SpeechSegments split(c.text, c.range);
    EXPECT_EQ(split.before, c.expected.before) << c.name;
    EXPECT_EQ(split.active, c.expected.active) << c.name;
    EXPECT_EQ(split.after, c.expected.after) << c.name;
  }
}

TEST(SpeechSegmentsTest, HugeNumbersNeitherOverflowNorSplit) {
  const std::string_view text = "Hello world";
  const SpeechSegments whole(std::string(text), "", "");
  // {maxInt - 2, 5} passes the maximum by 3 and {1, maxInt} by 1, so a wrapped sum would look like
  // a negative end. {minInt, maxInt} adds up to -1 without overflow and must be refused for its
  // negative start.
  const Utf16Range ranges[] = {
      {maxInt, maxInt}, {1, maxInt},      {maxInt, 1}, {11, maxInt},
      {minInt, maxInt}, {minInt, minInt}, {5, minInt}, {maxInt - 2, 5},
  };
  for (const Utf16Range& range : ranges) {
    EXPECT_EQ(SpeechSegments(text, range), whole) << range.start << " " << range.length;
  }
}

TEST(SpeechSegmentsTest, TextThatIsNotUtf8StaysWholeSoTheSegmentsJoinBackToIt) {
  // Found by fuzzing: a split through UTF-16 replaced the bad bytes, so
  // before + active + after differed from the text.
  const std::string texts[] = {"a\xF0\x8D\xF0\x9F\x8F\x9F\x91b", "ab\xFF", "\xC3(x"};
  for (const std::string& text : texts) {
    // In "ab\xFF" this range would select just the b, away from the bad byte. The text stays whole
    // all the same, so validity is judged for the whole text and not for the range alone.
    const SpeechSegments split(text, Utf16Range{.start = 1, .length = 1});
    EXPECT_EQ(split, SpeechSegments(text, "", "")) << text;
  }
}

}  // namespace
}  // namespace lc
