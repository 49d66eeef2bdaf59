/*
 * Pins the JSON form of the snapshot, card and interaction types. Comparing the exact encoded text
 * fixes the key order and the omission of absent optionals, and decoding that text has to give
 * back an equal value. Hand-written documents then probe the decoder, which accepts keys in
 * another order but reports missing keys and wrong value types as json::DecodingError. The
 * snapshot test builds on the shared fixtures and sets the revision and update time itself, so
 * that the expected text can be a literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LearningCore/quickpractice/detail/WidgetStudyCardJson.h"
#include "QuickPracticeFixtures.h"

namespace lc {
namespace {

TEST(QuickPracticeJsonTest, SnapshotBytesFollowTheKeyOrderAndLeaveOutAbsentValues) {
  // The first card has both optionals and the second has neither, so one document shows wordID and
  // dueAt both written and left out.
  QuickPracticeSnapshot snapshot = testing::snapshotWith(
      {testing::wordCard("apple", Instant{100.5}), testing::insightCard("s1")}, 10,
      {testing::newReview("apple", Instant{50})});
  snapshot.revision = "8C3E2B1A-0000-4000-8000-00000000000A";
  snapshot.updatedAt = Instant{200};
  // 100.5 keeps its fraction, while whole values such as -3 are expected without a trailing ".0".
  snapshot.dueDates = {Instant{100.5}, Instant{-3}};

  const std::string expected =
      R"({"schemaVersion":1,"revision":"8C3E2B1A-0000-4000-8000-00000000000A",)"
      R"("updatedAt":200,"cards":[)"
      R"({"id":"word:apple","wordID":"apple","term":"term apple","meaningVi":"nghĩa apple",)"
      R"("subtitle":"/apple/","dueAt":100.5},)"
      R"({"id":"insight:s1","term":"phrase s1","meaningVi":"cụm s1",)"
      R"("subtitle":"Insight · Song"}],)"
      R"("dueDates":[100.5,-3],"dailyGoal":10,"recentNewReviews":[)"
      R"({"id":"S:apple","wordID":"apple","at":50,"rating":"remembered",)"
      R"("wasNew":true,"wasDue":true}]})";
  const std::string bytes = json::encode(snapshot);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(json::decode<QuickPracticeSnapshot>(bytes), snapshot);
}

TEST(QuickPracticeJsonTest, CardReadsNullAsAbsentAndRequiresTheRest) {
  // The keys are shuffled, both optionals are null and x is unknown to the type; none of this may
  // stop the decode.
  const WidgetStudyCard card = json::decode<WidgetStudyCard>(
      R"({"subtitle":"","dueAt":null,"meaningVi":"m","wordID":null,"term":"t","id":"i","x":1})");
  // The expected card leaves subtitle at its default, which equals the empty string in the
  // document.
  EXPECT_EQ(card, (WidgetStudyCard{.id = "i", .term = "t", .meaningVi = "m"}));

  // The first four documents each lack one required key. The next two show that an optional key
  // still needs the right type once it has a value, and the last that null does not stand in for a
  // required one.
  const char* invalid[] = {
      R"({"term":"t","meaningVi":"m","subtitle":""})",
      R"({"id":"i","meaningVi":"m","subtitle":""})",
      R"({"id":"i","term":"t","subtitle":""})",
      R"({"id":"i","term":"t","meaningVi":"m"})",
      R"({"id":"i","term":"t","meaningVi":"m","subtitle":"","dueAt":"soon"})",
      R"({"id":"i","term":"t","meaningVi":"m","subtitle":"","wordID":7})",
      R"({"id":null,"term":"t","meaningVi":"m","subtitle":""})",
  };
  for (const char* document : invalid) {
    EXPECT_THROW((void)json::decode<WidgetStudyCard>(document), json::DecodingError) << document;
  }
}

TEST(QuickPracticeJsonTest, SnapshotRequiresEveryKey) {
  const std::string keys[] = {"schemaVersion", "revision",  "updatedAt",       "cards",
                              "dueDates",      "dailyGoal", "recentNewReviews"};
  const std::string complete =
      R"({"schemaVersion":1,"revision":"R","updatedAt":0,"cards":[],"dueDates":[],)"
      R"("dailyGoal":5,"recentNewReviews":[]})";
  EXPECT_EQ(json::decode<QuickPracticeSnapshot>(complete).revision, "R");
  for (const std::string& key : keys) {
    // Renaming the key leaves the document otherwise intact.
    std::string document = complete;
    // Searching with the quotes included matches the whole key, and the + 2 replaces those two
    // quotes along with the name.
    document.replace(document.find("\"" + key + "\""), key.size() + 2, "\"_" + key + "\"");
    try {
      (void)json::decode<QuickPracticeSnapshot>(document);
      ADD_FAILURE() << key << " not required";
    } catch (const json::DecodingError& error) {
      // The path ties the error to the renamed key, so a failure for some other reason would not
      // pass.
      EXPECT_EQ(error.path(), key);
    }
  }
  // A fractional version is refused rather than cut down to 1.
  EXPECT_THROW((void)json::decode<QuickPracticeSnapshot>(
                   R"({"schemaVersion":1.5,"revision":"R","updatedAt":0,"cards":[],)"
                   R"("dueDates":[],"dailyGoal":5,"recentNewReviews":[]})"),
               json::DecodingError);
  // An incomplete review entry fails the whole snapshot instead of being dropped from the list.
  EXPECT_THROW((void)json::decode<QuickPracticeSnapshot>(
                   R"({"schemaVersion":1,"revision":"R","updatedAt":0,"cards":[],)"
                   R"("dueDates":[],"dailyGoal":5,"recentNewReviews":[{"id":"x"}]})"),
               json::DecodingError);
}

TEST(QuickPracticeJsonTest, InteractionForms) {
  // A false revealed is still written, whereas an absent cardID leaves no key behind.
  EXPECT_EQ(json::encode(QuickPracticeInteraction{}), R"({"revision":"","revealed":false})");
  const QuickPracticeInteraction shown{.revision = "R", .cardID = "word:a", .revealed = true};
  EXPECT_EQ(json::encode(shown), R"({"revision":"R","cardID":"word:a","revealed":true})");
  EXPECT_EQ(json::decode<QuickPracticeInteraction>(json::encode(shown)), shown);

  EXPECT_EQ(json::decode<QuickPracticeInteraction>(R"({"revealed":true,"revision":"R"})"),
            (QuickPracticeInteraction{.revision = "R", .revealed = true}));
  EXPECT_EQ(
      json::decode<QuickPracticeInteraction>(R"({"revision":"R","cardID":null,"revealed":false})")
          .cardID,
      std::nullopt);
  // Both revision and revealed must be present although the struct has defaults for them; cardID
  // is the one key that may be missing.
  for (const char* document :
       {R"({"revision":"R","cardID":"c"})", R"({"revealed":false})",
        R"({"revision":"R","revealed":"yes"})", R"({"revision":1,"revealed":false})"}) {
    EXPECT_THROW((void)json::decode<QuickPracticeInteraction>(document), json::DecodingError)
        << document;
  }
}

}  // namespace
}  // namespace lc
