/*
 * Covers a speaking attempt from its creation through storage to comparison with another one.
 * scriptedReading() supplies the input, and SpeakingAttempt::make() adds the id, time, status and
 * locale. The JSON tests then check that a record is written and read back without loss, and that
 * decoding fills in none of the values make() would supply. The comparable() tests start from two
 * matching assessed attempts and change them to show which properties decide and which play no
 * part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/speaking/SpeakingAttempt.h"
#include "LearningCore/speaking/SpeakingMode.h"
#include "LearningCore/speaking/detail/SpeakingAttemptJson.h"

namespace lc {
namespace {

// A fixed clock lets the tests expect an exact createdAt. The fraction .5 is exact in binary, so
// it appears unchanged in the JSON.
const FixedClock clock{Instant{820000000.5}};

// Leaves the three optional inputs empty, so the encoded form can show that they produce no keys.
NewSpeakingAttempt scriptedReading() {
  return {.exerciseID = "sentence-12",
          .title = "Đọc câu",
          .mode = "scripted",
          .reference = std::nullopt,
          .topic = std::nullopt,
          .audioFilename = std::nullopt,
          .duration = 4.25};
}

TEST(SpeakingAttemptTest, NewAttemptIsStampedAndRecorded) {
  const SpeakingAttempt attempt = SpeakingAttempt::make(scriptedReading(), clock);
  EXPECT_EQ(attempt.status, "recorded");
  EXPECT_EQ(attempt.locale, "en-US");
  EXPECT_EQ(attempt.createdAt, clock.now());
  EXPECT_EQ(attempt.exerciseID, "sentence-12");
  EXPECT_EQ(attempt.duration, 4.25);
  // The || is true as soon as one of the three optionals holds a value, so this requires all of
  // them to be empty.
  EXPECT_FALSE(attempt.result || attempt.editedTranscript || attempt.error);
  // Parsing shows that the id is a UUID; printing the parsed value back also pins its spelling,
  // which a successful parse need not do.
  const std::optional<Uuid> id = Uuid::parse(attempt.id);
  ASSERT_TRUE(id) << attempt.id;
  EXPECT_EQ(id->string(), attempt.id);  // upper-case canonical text
  // Input and clock are the same in both calls, so the id does not derive from them.
  EXPECT_NE(SpeakingAttempt::make(scriptedReading(), clock).id, attempt.id);
}

TEST(SpeakingAttemptTest, NewAttemptEncodesOnlyPresentOptionalKeys) {
  SpeakingAttempt attempt = SpeakingAttempt::make(scriptedReading(), clock);
  // The generated id differs from call to call and has to be replaced before the whole text can be
  // compared.
  attempt.id = "A1";
  // An empty optional gives no key at all, not even a null, and the Vietnamese title is written as
  // plain UTF-8 without escapes.
  EXPECT_EQ(json::encode(attempt),
            R"({"id":"A1","exerciseID":"sentence-12","title":"Đọc câu","mode":"scripted",)"
            R"("createdAt":820000000.5,"duration":4.25,"status":"recorded","locale":"en-US"})");
}

TEST(SpeakingAttemptTest, FullAttemptRoundTripsWithKeysInOrder) {
  // Keys and numbers are already in the form the encoder writes, so the last check can compare the
  // text directly. The document holds values that are easily lost: a negative time, a negative
  // zero and a word without accuracy.
  const char* document =
      R"({"id":"A2","exerciseID":"topic-3","title":"Nói về gia đình","mode":"unscripted",)"
      R"("reference":"My family","topic":"Family","createdAt":-12.25,"audioFilename":"a2.m4a",)"
      R"("duration":31,"status":"completed","result":{"requestId":"R9","transcript":"my family",)"
      R"("accuracy":88.5,"fluency":-0.0,"completeness":100,"prosody":0,)"
      R"("words":[{"word":"my","accuracy":90,"errorType":"None"},{"word":"family","errorType":"Omission"}],)"
      R"("feedback":["Tốt lắm"],"provider":"azure","rubricVersion":"2","status":"ok",)"
      R"("message":"done","contentScores":{"grammar":70,"vocabulary":65.5},"feedbackProvider":"llm"},)"
      R"("editedTranscript":"My family.","error":"none","locale":"en-GB"})";
  const auto attempt = json::decode<SpeakingAttempt>(document);
  EXPECT_EQ(attempt.topic, "Family");
  // Stops the test here if either optional is empty, because the lines below dereference both.
  ASSERT_TRUE(attempt.result && attempt.result->words);
  EXPECT_EQ(attempt.result->words->at(1).accuracy, std::nullopt);
  // -0.0 equals 0 under ==, so the sign bit is what shows that the sign survived decoding.
  EXPECT_TRUE(std::signbit(*attempt.result->fluency));
  EXPECT_EQ(json::decode<SpeakingAttempt>(json::encode(attempt)), attempt);
  // Stricter than the equality above: it also catches a lost zero sign, a moved key or a changed
  // number format.
  EXPECT_EQ(json::encode(attempt), document);
}

TEST(SpeakingAttemptTest, DecodingAppliesNoDefaults) {
  // The values are ready-made JSON text with their own quotes, so strings and numbers can be
  // pasted in the same way.
  const std::pair<const char*, const char*> members[] = {
      {"id", R"("A")"},
      {"exerciseID", R"("e")"},
      {"title", R"("t")"},
      {"mode", R"("scripted")"},
      {"createdAt", "0"},
      {"duration", "1"},
      {"status", R"("recorded")"},
      {"locale", R"("en-US")"},
  };
  // Builds the document from all members except the named one; a name that matches no member gives
  // the complete document.
  const auto documentWithout = [&](std::string_view left) {
    std::string document = "{";
    for (const auto& [key, value] : members) {
      // left is a string_view, so this compares characters and not the addresses of the two names.
      if (key == left) continue;
      // A size of 1 means that only the opening brace is there, so the first member written gets
      // no comma, whichever one was left out.
      if (document.size() > 1) document += ',';
      document += std::string("\"") + key + "\":" + value;
    }
    return document + "}";
  };
  // The complete document has to decode first; otherwise the failures in the loop could have
  // another cause than the missing key.
  EXPECT_NO_THROW((void)json::decode<SpeakingAttempt>(documentWithout("")));
  for (const auto& [key, value] : members) {
    EXPECT_THROW((void)json::decode<SpeakingAttempt>(documentWithout(key)), json::DecodingError)
        << key;
  }
  // Here duration is present but holds a string, which is refused just like a missing key.
  EXPECT_THROW((void)json::decode<SpeakingAttempt>(
                   R"({"id":"A","exerciseID":"e","title":"t","mode":"scripted","createdAt":0,)"
                   R"("duration":"long","status":"recorded","locale":"en-US"})"),
               json::DecodingError);
}

TEST(SpeakingModeTest, OnlyScriptedAndUnscriptedAreAssessed) {
  EXPECT_EQ(SpeakingMode::shadowing, "shadowing");
  EXPECT_TRUE(SpeakingMode::supportsAssessment("scripted"));
  EXPECT_TRUE(SpeakingMode::supportsAssessment("unscripted"));
  // The match is exact: letter case and a trailing space both count.
  for (const char* mode : {"shadowing", "", "Scripted", "scripted ", "UNSCRIPTED"}) {
    EXPECT_FALSE(SpeakingMode::supportsAssessment(mode)) << mode;
  }
}

// Two attempts that may be compared; each case spoils one of them.
class ComparableTest : public ::testing::Test {
 protected:
  // Each call makes a new id, so a and b are comparable although their ids differ. It is static
  // and needs no fixture, so it can initialise both members and also give each case below a fresh
  // copy.
  static SpeakingAttempt assessed() {
    SpeakingAttempt attempt = SpeakingAttempt::make(scriptedReading(), clock);
    attempt.status = "completed";
    attempt.result = AssessmentResult{.requestId = "R",
                                      .accuracy = 80,
                                      .provider = "azure",
                                      .rubricVersion = "2",
                                      .status = "ok"};
    return attempt;
  }
  // googletest builds a new fixture object for each test, so changes to a or b do not carry over.
  SpeakingAttempt a = assessed();
  SpeakingAttempt b = assessed();
};

TEST_F(ComparableTest, SameExerciseModeLocaleAndRubric) {
  b.result->accuracy = 10;  // scores, transcripts and dates do not matter
  b.result->transcript = "other";
  b.result->requestId = "R2";
  b.createdAt = Instant{1};
  EXPECT_TRUE(a.comparable(b));
  EXPECT_TRUE(b.comparable(a));
  // The two statuses need not be equal: a partial attempt still compares with a completed one.
  b.status = "partial";
  EXPECT_TRUE(a.comparable(b));
  // Filled references and topics are fine as long as both sides hold the same text.
  a.reference = "Hello";
  b.reference = "Hello";
  a.topic = "Greetings";
  b.topic = "Greetings";
  EXPECT_TRUE(a.comparable(b));
}

TEST_F(ComparableTest, AnyDifferenceInWhatWasPractisedOrHowItWasScored) {
  struct Case {
    const char* name;
    void (*spoil)(SpeakingAttempt&);
  };
  // Each case changes one property of a copy. Texts are compared exactly, so Completed and Azure
  // fail, and an empty reference differs from an absent one.
  const Case cases[] = {
      {"no result", [](SpeakingAttempt& x) { x.result.reset(); }},
      {"status recorded", [](SpeakingAttempt& x) { x.status = "recorded"; }},
      {"status in other case", [](SpeakingAttempt& x) { x.status = "Completed"; }},
      {"other exercise", [](SpeakingAttempt& x) { x.exerciseID = "sentence-13"; }},
      {"reference only on one", [](SpeakingAttempt& x) { x.reference = "Hello"; }},
      {"empty reference against none", [](SpeakingAttempt& x) { x.reference = ""; }},
      {"topic only on one", [](SpeakingAttempt& x) { x.topic = "Food"; }},
      {"other mode", [](SpeakingAttempt& x) { x.mode = "unscripted"; }},
      {"other locale", [](SpeakingAttempt& x) { x.locale = "en-GB"; }},
      {"other provider", [](SpeakingAttempt& x) { x.result->provider = "Azure"; }},
      {"other rubric", [](SpeakingAttempt& x) { x.result->rubricVersion = "3"; }},
  };
  for (const Case& c : cases) {
    SpeakingAttempt spoiled = assessed();
    c.spoil(spoiled);
    // Checked both ways because the answer must not depend on which side is asked, even when that
    // side has no result.
    EXPECT_FALSE(a.comparable(spoiled)) << c.name;
    EXPECT_FALSE(spoiled.comparable(a)) << c.name;
  }
  b.result->status = "failed";  // the result's own status plays no part
  EXPECT_TRUE(a.comparable(b));
}

TEST_F(ComparableTest, DifferentReferencesAreNotComparable) {
  // Both sides hold a reference and differ only in the case of one letter, so no case folding is
  // applied.
  a.reference = "Hello";
  b.reference = "hello";
  EXPECT_FALSE(a.comparable(b));
}

}  // namespace
}  // namespace lc
