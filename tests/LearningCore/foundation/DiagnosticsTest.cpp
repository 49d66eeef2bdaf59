// The developer-facing side of refusals: a LearningError's detail, quoting
// values into it, and locating the first fault of a JSON text.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "LearningCore/foundation/Diagnostic.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/LearningError.h"

namespace lc {
namespace {

// Two errors differing only in detail stand for the same refusal, so handlers can compare against
// a bare case and still match one that carries detail. Only what() and detail() show the added
// text.
TEST(LearningErrorDetailTest, TheDetailLeavesCaseDescriptionAndEqualityAlone) {
  const LearningError plain(LearningError::invalidContent);
  const LearningError detailed(LearningError::invalidContent, "words[2]: id repeats");
  EXPECT_EQ(plain, detailed);
  // Equality ignores the detail, so the hash must ignore it too; otherwise equal errors could land
  // in different buckets of an unordered container.
  EXPECT_EQ(std::hash<LearningError>{}(plain), std::hash<LearningError>{}(detailed));
  EXPECT_EQ(plain.description(), detailed.description());
  EXPECT_EQ(plain.detail(), "");
  EXPECT_EQ(detailed.detail(), "words[2]: id repeats");
  EXPECT_STREQ(detailed.what(), "invalidContent: words[2]: id repeats");
  // The detail is the same on both sides here, so only the case can make them differ.
  EXPECT_NE(detailed, LearningError(LearningError::invalidState, "words[2]: id repeats"));
  const LearningError copy = detailed;  // NOLINT: the copy is the point
  EXPECT_EQ(copy.detail(), detailed.detail());
}

TEST(DiagnosticQuoteTest, QuotesEscapesAndCutsLongValues) {
  EXPECT_EQ(diagnostic::quote("tea"), "\"tea\"");
  EXPECT_EQ(diagnostic::quote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  // 0xC3 opens a two-byte UTF-8 sequence, but '(' cannot continue it. Only the bad byte is spelled
  // out as \xC3, and the text after it is kept.
  EXPECT_EQ(diagnostic::quote("\xC3(x"), "\"\\xC3(x\"");
  // The limit counts characters, not bytes: "Tiếng" is five characters although its accented
  // letter takes several bytes. The ellipsis comes on top of the five and sits inside the quotes.
  EXPECT_EQ(diagnostic::quote("Tiếng Việt có dấu", 5), "\"Tiếng…\"");
  EXPECT_EQ(diagnostic::record("words", 2, "word-tea"), "words[2] \"word-tea\"");
  // An empty id drops the quoted part and its space, leaving the index alone to name the record.
  EXPECT_EQ(diagnostic::record("cards", 0, ""), "cards[0]");
  // The index 3 is the record that repeats and the last argument, 0, is the record that had the id
  // first.
  EXPECT_EQ(diagnostic::repeatedId("songs", 3, "s1", 0), "songs[3]: id \"s1\" repeats songs[0]");
}

TEST(JsonFaultTest, NamesTheLineColumnAndWhatWasExpected) {
  struct Case {
    std::string text;
    std::string fault;  // empty: well-formed
  };
  const std::vector<Case> cases{
      {R"({"a": [1, 2.5e3, -0, "x\u00e9", true, null]})", ""},
      {"\xEF\xBB\xBF{}", ""},
      {"", "1:1: expected a value, found an empty document"},
      {"{\n  \"a\": 1\n  \"b\": 2\n}", "3:3: expected ',' or '}' after an object member"},
      {"[1, 2,]", "1:7: expected a value after ',' (JSON allows no comma before ']')"},
      {"{\"a\" 1}", "1:6: expected ':' after the key"},
      {"{\"a\": tru}",
       "1:7: expected a value (a string, number, object, array, true, false or null)"},
      {"{\"a\": 01}", "1:8: expected no digit after a leading 0"},
      {"{\"a\": 1.}", "1:9: expected a digit after the decimal point"},
      {"{\"a\": 1e999}", "1:7: a number too large for a 64-bit floating-point value"},
      {"{\"a\": \"\\q\"}", "1:9: expected an escape: \\\" \\\\ \\/ \\b \\f \\n \\r \\t or \\uXXXX"},
      {"{\"a\": \"\\u12G4\"}", "1:12: expected four hexadecimal digits after \\u"},
      // Surrogate escapes: a pair is one character; either half alone is none.
      {R"(["\ud83d\ude00", "\uD83D\uDE00"])", ""},
      {"{\n  \"a\": \"x\\ud800\"}",
       "2:10: a lone high surrogate escape (\\uD800 to \\uDBFF) with no low surrogate escape "
       "after it"},
      {R"(["\ud800\u0041"])",
       "1:3: a lone high surrogate escape (\\uD800 to \\uDBFF) with no low surrogate escape "
       "after it"},
      {R"(["\udbff\n"])",
       "1:3: a lone high surrogate escape (\\uD800 to \\uDBFF) with no low surrogate escape "
       "after it"},
      {R"(["\ud800\u00"])", "1:13: expected four hexadecimal digits after \\u"},
      {R"(["ok\udc00"])",
       "1:5: a lone low surrogate escape (\\uDC00 to \\uDFFF) with no high surrogate before it"},
      {"{\"đ\": \"x\"} 1", "1:12: expected the end of the document after its top-level value"},
      {"[\"ok\", \"caf\xE9\"]",
       "1:12: not UTF-8: byte 0xE9 at line 1, byte 12 (a legacy encoding such "
       "as Windows-1258 or TCVN3?): save the file as UTF-8"},
      {std::string(2000, '['), "1:1025: nesting deeper than 1024 levels"},
  };
  for (const Case& c : cases) {
    const auto fault = firstJsonFault(c.text);
    if (c.fault.empty()) {
      // The streamed *fault is evaluated only when the expectation fails, which is when there is a
      // fault to dereference.
      EXPECT_FALSE(fault) << c.text << ": " << *fault;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the result.
      ASSERT_TRUE(fault) << c.text;
      EXPECT_EQ(*fault, c.fault) << c.text;
    }
  }
}

TEST(JsonFaultTest, PlacesAKeyPathAtItsValueOrNearestEnclosingValue) {
  const std::string text = "{\n  \"words\": [\n    {\"id\": \"a\"},\n    {\"id\": 5}\n  ]\n}";
  EXPECT_EQ(placeOfPath(text, "words[1].id"), "4:12");
  EXPECT_EQ(placeOfPath(text, "words[1].meaningVi"), "4:5");  // missing: its record
  EXPECT_EQ(placeOfPath(text, "words"), "2:12");
  // Not even the first key exists, so the nearest enclosing value is the document itself.
  EXPECT_EQ(placeOfPath(text, "nothing.here"), "1:1");
}

}  // namespace
}  // namespace lc
