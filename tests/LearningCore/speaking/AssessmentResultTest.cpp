/*
 * Checks which assessment scores count as valid and how an assessment moves to and from JSON. Each
 * range case puts its values into a fresh result from bare() and asks hasValidScores() for a
 * verdict. Decoding and range checking are separate steps: a document with a score of 101 decodes
 * without complaint, and the later check rejects it. The failure cases pin the path carried by a
 * DecodingError, which locates a bad value inside nested objects and arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/AssessmentResult.h"
#include "LearningCore/speaking/detail/AssessmentResultJson.h"

namespace lc {
namespace {

// NaN compares false with every number, so a check written as "below 0 or above 100" would let it
// through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Sets four texts and leaves the scores, words and content scores unset, so a case's verdict comes
// from what its setter adds.
AssessmentResult bare() {
  return AssessmentResult{
      .requestId = "R", .provider = "azure", .rubricVersion = "1", .status = "ok"};
}

TEST(AssessmentResultTest, EveryPresentScoreMustLieInZeroToHundred) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the setters capture nothing; nan and infinity are
    // namespace-scope constants.
    void (*set)(AssessmentResult&);
    bool valid;
  };
  // An absent score is valid, and a present one must lie within 0 to 100 with both ends included.
  // 100.0001 and -1e-9 fail, so no rounding or tolerance is applied.
  const Case cases[] = {
      {"no scores at all", [](AssessmentResult&) {}, true},
      {"empty words and content scores",
       [](AssessmentResult& r) {
         // emplace() makes the optional hold an empty container, which is a different state from
         // holding nothing; neither has a score to reject.
         r.words.emplace();
         r.contentScores.emplace();
       },
       true},
      {"bounds", [](AssessmentResult& r) { r.accuracy = 100, r.fluency = 0, r.prosody = 100; },
       true},
      {"negative zero counts as zero", [](AssessmentResult& r) { r.completeness = -0.0; }, true},
      {"fluency above 100", [](AssessmentResult& r) { r.fluency = 100.0001; }, false},
      {"accuracy just below 0", [](AssessmentResult& r) { r.accuracy = -1e-9; }, false},
      {"prosody NaN", [](AssessmentResult& r) { r.prosody = nan; }, false},
      {"completeness infinite", [](AssessmentResult& r) { r.completeness = infinity; }, false},
      {"completeness minus infinity", [](AssessmentResult& r) { r.completeness = -infinity; },
       false},
      {"word without accuracy is skipped",
       [](AssessmentResult& r) {
         r.words = std::vector<WordAssessment>{{.word = "cat", .errorType = "Omission"}};
       },
       true},
      {"word accuracy -1",
       [](AssessmentResult& r) {
         // The valid 50 comes first, so a check that stopped after one word would miss the -1.
         r.words = std::vector<WordAssessment>{
             {.word = "a", .accuracy = 50, .errorType = "None"},
             {.word = "cat", .accuracy = -1, .errorType = "Mispronunciation"}};
       },
       false},
      {"word accuracy NaN",
       [](AssessmentResult& r) {
         r.words = std::vector<WordAssessment>{{.word = "a", .accuracy = nan, .errorType = ""}};
       },
       false},
      {"content score NaN",
       [](AssessmentResult& r) {
         // The map is ordered by key, so a walk through it meets the valid grammar score before
         // the NaN under topic.
         r.contentScores = std::map<std::string, double>{{"grammar", 50}, {"topic", nan}};
       },
       false},
      {"content score 101",
       [](AssessmentResult& r) {
         r.contentScores = std::map<std::string, double>{{"grammar", 101}};
       },
       false},
      {"content scores in range",
       [](AssessmentResult& r) {
         r.contentScores = std::map<std::string, double>{{"grammar", 0}, {"topic", 100}};
       },
       true},
  };
  for (const Case& c : cases) {
    AssessmentResult result = bare();
    c.set(result);
    EXPECT_EQ(result.hasValidScores(), c.valid) << c.name;
  }
}

TEST(AssessmentResultTest, DecodesTheServiceAnswer) {
  // The input has its keys out of order, an explicit null, a score out of range, and unknown keys
  // both at the top level and inside a word.
  const auto result = json::decode<AssessmentResult>(
      R"({"status":"ok","rubricVersion":"v2","provider":"azure","requestId":"R1",)"
      R"("accuracy":null,"fluency":101,"words":[{"word":"hi","errorType":"None","extra":1}],)"
      R"("unknown":"ignored"})");
  EXPECT_EQ(result.accuracy, std::nullopt);
  EXPECT_EQ(result.fluency, 101);
  EXPECT_FALSE(result.hasValidScores());
  // Encoding uses its own fixed key order, leaves out the null accuracy and drops both unknown
  // keys.
  EXPECT_EQ(json::encode(result),
            R"({"requestId":"R1","fluency":101,"words":[{"word":"hi","errorType":"None"}],)"
            R"("provider":"azure","rubricVersion":"v2","status":"ok"})");
  EXPECT_EQ(json::decode<AssessmentResult>(json::encode(result)), result);
}

TEST(AssessmentResultTest, MissingOrMistypedKeysFailWithTheirPath) {
  const struct {
    const char* document;
    // Dots join object keys and brackets hold zero-based array indexes. A map entry contributes
    // its own key, so the bad value under g gives contentScores.g.
    const char* path;
  } cases[] = {
      {R"({"provider":"a","rubricVersion":"1","status":"ok"})", "requestId"},
      {R"({"requestId":"R","rubricVersion":"1","status":"ok"})", "provider"},
      {R"({"requestId":"R","provider":"a","rubricVersion":1,"status":"ok"})", "rubricVersion"},
      {R"({"requestId":"R","provider":"a","rubricVersion":"1","status":"ok","accuracy":"90"})",
       "accuracy"},
      {R"({"requestId":"R","provider":"a","rubricVersion":"1","status":"ok","words":[{"word":"x"}]})",
       "words[0].errorType"},
      {R"({"requestId":"R","provider":"a","rubricVersion":"1","status":"ok","contentScores":{"g":"high"}})",
       "contentScores.g"},
  };
  for (const auto& c : cases) {
    // A try block instead of EXPECT_THROW, because the caught error's path is needed.
    try {
      (void)json::decode<AssessmentResult>(c.document);
      // Reached when decoding did not throw; ADD_FAILURE records that and lets the remaining cases
      // run.
      ADD_FAILURE() << "decoded: " << c.document;
    } catch (const json::DecodingError& error) {
      EXPECT_EQ(error.path(), c.path) << error.what();
    }
  }
}

}  // namespace
}  // namespace lc
