// The library's errors under their one base: what() in English with the
// detail, description() the learner's text where there is one, and the file
// and place of a document read from a file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/DecodingError.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Error.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"

namespace lc {
namespace {

TEST(ErrorTest, EveryLibraryErrorIsCaughtAsOneBase) {
  struct Case {
    std::function<void()> raise;
    std::string what;
    std::string description;
  };
  const std::vector<Case> cases{
      {[] { throw LearningError(LearningError::invalidContent, "words[2]: id repeats words[1]"); },
       "invalidContent: words[2]: id repeats words[1]",
       "Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi."},
      {[] { throw LearningError(LearningError::invalidState); }, "invalidState",
       "Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại ứng dụng."},
      {[] { throw json::DecodingError("expected string", "cards[3].term"); },
       "cards[3].term: expected string", ""},
      {[] {
         throw DocumentError(json::DecodingError("missing key", "words[1].exampleVi"),
                             "content.json:12:7: words[1].exampleVi: missing key");
       },
       "content.json:12:7: words[1].exampleVi: missing key", ""},
      {[] { throw json::EncodingError(json::invalidUtf8Message); },
       "cannot encode text that is not valid UTF-8", ""},
      {[] { throw URLError(URLError::cannotConnectToHost, "refused"); },
       "URL error -1004 (cannotConnectToHost): refused", ""},
      {[] { throw CancellationError(); }, "cancelled", ""},
      {[] { (void)Calendar::named("Nowhere/City"); }, "unknown time zone: Nowhere/City", ""},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.what << ": nothing thrown";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.what.c_str());
      EXPECT_EQ(error.description(), c.description) << c.what;
      // A handler written for the standard family sees the same message.
      const std::runtime_error& standard = error;
      EXPECT_STREQ(standard.what(), c.what.c_str());
    }
  }
}

TEST(ErrorTest, CopiesAndKeyPathsKeepTheMessage) {
  json::DecodingError error("expected string", "term");
  error.prependIndex(3);
  error.prependKey("cards");
  EXPECT_STREQ(error.what(), "cards[3].term: expected string");
  EXPECT_EQ(error.message(), "cards[3].term: expected string");
  const DocumentError inFile(error, "deck.json:4:9: cards[3].term: expected string");
  EXPECT_STREQ(inFile.what(), "deck.json:4:9: cards[3].term: expected string");
  EXPECT_EQ(inFile.where(), inFile.what());
  EXPECT_EQ(inFile.message(), "cards[3].term: expected string");
  EXPECT_EQ(inFile.path(), "cards[3].term");

  const LearningError refusal(LearningError::invalidContent, "words: empty");
  const LearningError copy = refusal;  // NOLINT: the copy is the point
  EXPECT_STREQ(copy.what(), "invalidContent: words: empty");
  EXPECT_EQ(copy.detail(), "words: empty");
  EXPECT_EQ(copy, LearningError(LearningError::invalidContent));
}

// A document decoded from a file: every failure names the file and the line
// and column, whether the bytes are not JSON, not the document, or refused by
// its rules.
TEST(ErrorTest, DocumentsFromFilesNameTheFileAndThePlace) {
  const std::string bytes = "{\"schemaVersion\":1,\n  \"words\": [\n    {\"id\": 7}]}";
  struct Case {
    std::function<void(std::string_view)> decode;
    std::string what;  // after "deck.json"
  };
  const std::vector<Case> cases{
      {[](std::string_view) { throw json::DecodingError("expected string", "words[0].id"); },
       ":3:12: words[0].id: expected string"},
      {[](std::string_view) { throw json::DecodingError("expected an object"); },
       ":1:1: expected an object"},
      {[](std::string_view) { throw LearningError(LearningError::invalidContent, "words[0]: id"); },
       ":3:5: words[0]: id"},
      {[](std::string_view) {
         throw LearningError(LearningError::invalidContent, "words[0] \"w\".headword: blank");
       },
       ":3:5: words[0] \"w\".headword: blank"},
      // Nearest enclosing value when the path names none in the file.
      {[](std::string_view) {
         throw LearningError(LearningError::invalidContent, "words[0].term: empty");
       },
       ":3:5: words[0].term: empty"},
      // A detail that does not start with a key path gets the file alone.
      {[](std::string_view) {
         throw LearningError(LearningError::invalidContent, "the bundle is empty");
       },
       ": the bundle is empty"},
      {[](std::string_view) { throw LearningError(LearningError::invalidContent); }, ""},
  };
  for (const Case& c : cases) {
    try {
      decodeDocument("deck.json", bytes, c.decode);
      ADD_FAILURE() << c.what << ": nothing thrown";
    } catch (const DocumentError& error) {
      EXPECT_EQ(std::string(error.what()), "deck.json" + c.what);
    } catch (const LearningError& error) {
      EXPECT_EQ(error.detail(), "deck.json" + c.what);
      EXPECT_EQ(std::string(error.what()), std::string(error.name()) + ": deck.json" + c.what);
    }
  }
  try {
    decodeDocument("deck.json", "{\"words\": [}",
                   [](std::string_view text) { return json::decode<std::string>(text); });
    ADD_FAILURE();
  } catch (const DocumentError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("deck.json:1:12: ")) << error.what();
  }
}

// An encoding error gains the key path as it unwinds (JsonTest covers the
// writer's own).
TEST(ErrorTest, EncodingErrorsComposeTheirKeyPath) {
  json::EncodingError error("cannot encode a non-finite number", "dueAt");
  error.prependKey("progress");
  error.prependIndex(2);
  error.prependKey("reviews");
  EXPECT_EQ(error.path(), "reviews[2].progress.dueAt");
  EXPECT_STREQ(error.what(), "reviews[2].progress.dueAt: cannot encode a non-finite number");
}

}  // namespace
}  // namespace lc
