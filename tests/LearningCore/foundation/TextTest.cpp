/*
 * Checks Unicode handling in two layers: the free functions in text, and Regex, whose findAll()
 * reports matches as ranges. Table rows print their input when they fail. Counts are in characters
 * as a reader sees them, whereas boundaries and the UTF-16 match ranges are in code units, so the
 * two can't be mixed. The limit check is tied to the full count by running both on the same texts.
 */
#include <gtest/gtest.h>

#include "LearningCore/foundation/Regex.h"
#include "LearningCore/foundation/Text.h"

namespace lc {
namespace {

TEST(TextTest, IsBlankTrimsUnicodeWhiteSpace) {
  struct Case {
    std::string_view text;
    bool blank;
  };
  // Blank means empty or white space alone, with the no-break space, line separator, ideographic
  // space and U+0085 included. The zero width space U+200B and a lone combining accent are not
  // white space, so both count as text.
  const Case cases[] = {{"", true},     {" \t\r\n", true}, {"\u00A0\u2028\u3000\u0085", true},
                        {" a ", false}, {"\u200B", false}, {"\u0301", false}};
  for (const Case& c : cases) EXPECT_EQ(text::isBlank(c.text), c.blank) << c.text;
  EXPECT_EQ(text::trimmed("\u00A0 xin chào\n"), "xin chào");
}

TEST(TextTest, GraphemeClustersThroughCombiningMarksEmojiAndFlags) {
  struct Case {
    std::string_view text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\u0301", 1},  // e + combining acute
      {"Tie\u0302\u0301ng Vie\u0323\u0302t", 10},
      {"\U0001F469\u200D\U0001F469\u200D\U0001F467", 1},  // family emoji
      {"\U0001F1FB\U0001F1F3\U0001F1FA\U0001F1F8", 2},    // two flags
      {"\r\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(text::graphemeCount(c.text), c.count) << c.text;
  EXPECT_TRUE(text::graphemeCountAtMost("e\u0301e\u0301", 2));
  EXPECT_FALSE(text::graphemeCountAtMost("abc", 2));

  // Boundaries are UTF-16 offsets with both ends included: a takes one unit, the emoji two as a
  // surrogate pair, and e with its accent two, which gives 0, 1, 3, 5.
  const auto boundaries = text::graphemeBoundaries(u"a\U0001F600e\u0301");
  EXPECT_EQ(boundaries, (std::vector<std::int32_t>{0, 1, 3, 5}));
}

// The limit check takes shortcuts by bytes and code points; whatever the
// text, it must answer as the full count does.
TEST(TextTest, GraphemeLimitAgreesWithTheFullCount) {
  std::string precomposed;  // 600 letters, 2 or 3 bytes each
  for (int i = 0; i < 200; ++i) precomposed += "ệđư";
  std::string decomposed;  // 300 characters of two code points each
  for (int i = 0; i < 300; ++i) decomposed += "e\u0301";
  std::string oddLength = "a";  // 334 characters in 667 bytes
  for (int i = 0; i < 333; ++i) oddLength += "ư";
  const std::string illFormed(40, '\x80');  // each byte stands for one character
  std::string mixed = precomposed;
  mixed += "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // one more character
  for (const std::string& text : {precomposed, decomposed, oddLength, illFormed, mixed}) {
    const std::size_t count = text::graphemeCount(text);
    // Limits on both sides of the count catch answers that are off by one, and size - 1 is the
    // largest limit that byte length alone can't settle. No text here is empty, so neither
    // subtraction wraps around.
    for (const std::size_t limit : {count - 1, count, count + 1, text.size() - 1}) {
      EXPECT_EQ(text::graphemeCountAtMost(text, limit), count <= limit)
          << "limit " << limit << ", count " << count << ", " << text.size() << " bytes";
    }
  }
  EXPECT_EQ(text::graphemeCount(precomposed), 600u);
  EXPECT_EQ(text::graphemeCount(decomposed), 300u);
  EXPECT_EQ(text::graphemeCount(oddLength), 334u);
}

TEST(TextTest, FoldingDropsMarksAndLowersButKeepsDStroke) {
  struct Case {
    std::string_view text;
    std::string_view folded;
  };
  // Đ only changes case, because Unicode does not decompose its stroke into a combining mark that
  // could be dropped; ế loses both its circumflex and its acute.
  const Case cases[] = {
      {"Đi", "đi"}, {"ế", "e"}, {"ư", "u"}, {"ơ", "o"}, {"TIẾNG Việt", "tieng viet"}, {"Ắ", "a"}};
  for (const Case& c : cases) EXPECT_EQ(text::folded(c.text, "vi_VN"), c.folded) << c.text;
  EXPECT_EQ(text::lowercased("ĐÂY"), "đây");
}

TEST(TextTest, Utf16RoundTripAndValidation) {
  EXPECT_EQ(text::toUtf8(text::toUtf16("Xin chào 😀")), "Xin chào 😀");
  EXPECT_EQ(text::toUtf16("😀").size(), 2u);
  EXPECT_TRUE(text::isValidUtf8("chào"));
  // 0xC3 opens a two-byte sequence, but 0x28 is a plain parenthesis and not a continuation byte.
  EXPECT_FALSE(text::isValidUtf8("\xC3\x28"));
}

TEST(RegexTest, WholeMatchesAndFindAllWithUnicodeClasses) {
  const Regex id("^[a-zA-Z0-9_-]{1,80}$");
  EXPECT_TRUE(id.matches("song_1-a"));
  EXPECT_FALSE(id.matches("song 1"));
  EXPECT_FALSE(id.matches(""));

  // An apostrophe, straight or curly, belongs to a word only when a letter or digit stands on both
  // sides of it.
  const Regex words("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*");
  const auto ranges = words.findAll(u"don't stop, it\u2019s 'rock'n'roll'");
  ASSERT_EQ(ranges.size(), 4u);
  // A range ends one past its last unit: don't fills 0 to 4. The word rock'n'roll starts at 18,
  // after the quote at 17, and stops before the one at 29.
  EXPECT_EQ(ranges[0], (TextRange{0, 5}));
  EXPECT_EQ(ranges[3], (TextRange{18, 29}));  // quotes around it are not part of it
  EXPECT_EQ(words.findAll(std::string_view("chào bạn")).size(), 2u);
  EXPECT_THROW(Regex("("), std::invalid_argument);
}

}  // namespace
}  // namespace lc
