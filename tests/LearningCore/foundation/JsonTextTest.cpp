// Text the writer cannot put into a document that reads back is refused when
// writing: every string and key must be valid UTF-8, the same rule the reader
// applies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LearningCore/foundation/Json.h"

namespace lc {
namespace {

// Each ill-formed in its own way; the reader refuses all of them.
const std::vector<std::string> invalidTexts = {
    "\xff",                    // never a UTF-8 byte
    "caf\xe9",                 // Latin-1
    "\xc0\xaf",                // overlong "/"
    "\xe0\x80\xaf",            // overlong, three bytes
    "\xed\xa0\x80",            // a UTF-16 surrogate
    "\xf4\x90\x80\x80",        // past U+10FFFF
    "\xe1\xba",                // cut short
    "ok\x80",                  // lone continuation byte after ASCII
    "h\xe1\xbb\x8d\x63 \xc3",  // valid start, cut at the end
};

TEST(JsonText, InvalidUtf8IsRefusedAsStringKeyAndInsideRecords) {
  for (const std::string& text : invalidTexts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(json::isEncodableText(text));
    EXPECT_THROW(static_cast<void>(json::encode(text)), json::EncodingError);
    EXPECT_THROW(static_cast<void>(json::encode(std::vector<std::string>{"a", text})),
                 json::EncodingError);
    EXPECT_THROW(static_cast<void>(json::encode(std::map<std::string, std::int64_t>{{text, 1}})),
                 json::EncodingError);
    // The reader refuses the same bytes: writing them would have made a
    // document nothing can load.
    EXPECT_THROW(static_cast<void>(json::decode<std::string>("\"" + text + "\"")),
                 json::DecodingError);
  }
}

TEST(JsonText, RefusalLeavesTheOutputAsItWas) {
  std::string out = "[1,";
  EXPECT_THROW(json::appendQuoted(out, "abc\xff"), json::EncodingError);
  EXPECT_EQ(out, "[1,");
}

TEST(JsonText, EveryValidTextRoundTrips) {
  const std::vector<std::string> texts = {
      "",
      "plain ascii",
      "quả táo – “trích dẫn”",
      "\x7f\x01\n\t\"\\",
      "\xef\xbf\xbf",        // U+FFFF, a noncharacter but valid
      "\xf4\x8f\xbf\xbf",    // U+10FFFF
      "\xf0\x9f\x8d\x8e x",  // a four-byte emoji
      "\xed\x9f\xbf",        // U+D7FF, just below the surrogates
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_TRUE(json::isEncodableText(text));
    EXPECT_EQ(json::decode<std::string>(json::encode(text)), text);
    const std::map<std::string, std::int64_t> keyed{{text, 7}};
    EXPECT_EQ((json::decode<std::map<std::string, std::int64_t>>(json::encode(keyed))), keyed);
  }
}

}  // namespace
}  // namespace lc
