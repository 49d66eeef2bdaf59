/*
 * Covers ratings, their JSON form within review events, and the count of new words taken up around
 * a given instant. That count looks at two spans, the calendar day holding the instant and the 24
 * hours before it, and the larger of the two results wins. The log entries come from a small
 * builder that fills in a remembered, new and due review, so the tests vary little more than word,
 * time and session.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/ReviewEvent.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LearningCore/scheduling/detail/ReviewEventJson.h"

namespace lc {
namespace {

// Meant for literals known to parse, as the optional is dereferenced directly.
Instant iso(const char* text) { return *parseIso8601(text); }

ReviewEvent newWordReview(std::string wordID, Instant at, std::string session = "S1") {
  // Designated initializers run in order, so id is built from wordID before the next line moves it
  // away. Swapping the two would build the id from a moved-from string.
  return ReviewEvent{.id = session + ":" + wordID,
                     .wordID = std::move(wordID),
                     .at = at,
                     .rating = Rating::remembered,
                     .wasNew = true,
                     .wasDue = true};
}

TEST(RatingTest, RawValuesAndLabels) {
  struct Case {
    Rating rating;
    std::string_view raw;
    std::string_view label;
  };
  // The order of the rows matters, as the loop compares them with allRatingCases by index.
  const Case cases[] = {{Rating::again, "again", "Chưa nhớ"},
                        {Rating::hard, "hard", "Hơi khó"},
                        {Rating::remembered, "remembered", "Đã nhớ"}};
  ASSERT_EQ(allRatingCases.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(allRatingCases[i], c.rating);
    EXPECT_EQ(rawValue(c.rating), c.raw);
    EXPECT_EQ(label(c.rating), c.label);
    EXPECT_EQ(ratingFromRawValue(c.raw), c.rating);
    EXPECT_EQ(json::encode(c.rating), "\"" + std::string(c.raw) + "\"");
  }
  // Raw values match exactly: neither letter case nor surrounding spaces are forgiven.
  for (std::string_view other : {"Again", "HARD", "", " again", "remembered "}) {
    EXPECT_EQ(ratingFromRawValue(other), std::nullopt) << other;
  }
  // Three entries in the set mean that no rating appears twice in the list.
  const std::unordered_set<Rating> set(allRatingCases.begin(), allRatingCases.end());
  EXPECT_EQ(set.size(), 3u);
}

TEST(ReviewEventTest, EncodesKeysInOrderAndRoundTrips) {
  const ReviewEvent event{.id = "S:w1",
                          .wordID = "w1",
                          .at = Instant{819000000.25},
                          .rating = Rating::hard,
                          .wasNew = true,
                          .wasDue = false};
  const std::string bytes = json::encode(event);
  EXPECT_EQ(bytes, R"({"id":"S:w1","wordID":"w1","at":819000000.25,"rating":"hard",)"
                   R"("wasNew":true,"wasDue":false})");
  EXPECT_EQ(json::decode<ReviewEvent>(bytes), event);
}

TEST(ReviewEventTest, RefusesMissingKeysWrongTypesAndUnknownRatings) {
  // The keys are deliberately out of the encoding order, since decoding must not depend on it.
  const std::string valid =
      R"({"wasDue":true,"rating":"again","id":"S:w","at":1,"wordID":"w","wasNew":false})";
  EXPECT_EQ(json::decode<ReviewEvent>(valid).rating, Rating::again);

  // Three documents lack a key. The others have an unknown rating, a time given as text, a null
  // word and a number where a boolean belongs; there is no conversion from 1 to true.
  const char* invalid[] = {
      R"({"rating":"again","id":"S:w","at":1,"wordID":"w","wasNew":false})",
      R"({"wasDue":true,"id":"S:w","at":1,"wordID":"w","wasNew":false})",
      R"({"wasDue":true,"rating":"again","at":1,"wordID":"w","wasNew":false})",
      R"({"wasDue":true,"rating":"Again","id":"S:w","at":1,"wordID":"w","wasNew":false})",
      R"({"wasDue":true,"rating":"again","id":"S:w","at":"1","wordID":"w","wasNew":false})",
      R"({"wasDue":true,"rating":"again","id":"S:w","at":1,"wordID":null,"wasNew":false})",
      R"({"wasDue":1,"rating":"again","id":"S:w","at":1,"wordID":"w","wasNew":false})",
  };
  for (const char* document : invalid) {
    EXPECT_THROW((void)json::decode<ReviewEvent>(document), json::DecodingError) << document;
  }
}

TEST(NewWordCountTest, CountsDistinctNewWordsOfTheDay) {
  const Calendar utc = Calendar::utc();
  const Instant noon = iso("2026-12-15T12:00:00Z");
  EXPECT_EQ(newWordCount({}, noon, utc), 0);

  // Repeats are recognised by word and not by event id: S1:apple and S2:apple are separate events
  // but count once. With book that makes 2, and cat adds nothing because it was not new.
  std::vector<ReviewEvent> log = {
      newWordReview("apple", iso("2026-12-15T08:00:00Z"), "S1"),
      newWordReview("apple", iso("2026-12-15T09:00:00Z"),
                    "S2"),  // same word, later session
      newWordReview("book", iso("2026-12-15T10:00:00Z")),
  };
  ReviewEvent notNew = newWordReview("cat", iso("2026-12-15T11:00:00Z"));
  notNew.wasNew = false;
  log.push_back(notNew);
  EXPECT_EQ(newWordCount(log, noon, utc), 2);
}

// 22:00-23:00 in Ho Chi Minh City is 15:00-16:00 UTC: one calendar day in
// UTC, so the zone matters for where the day ends.
TEST(NewWordCountTest, EveningWordsKeepCountingPastMidnight) {
  const Calendar saigon = Calendar::named("Asia/Ho_Chi_Minh");
  std::vector<ReviewEvent> log;
  // The reviews fall at 22:00, 22:10, 22:20, 22:30 and 22:40, which the 22:25 check below relies
  // on.
  for (int i = 0; i < 5; ++i) {
    log.push_back(
        newWordReview("evening" + std::to_string(i), iso("2026-12-14T22:00:00+07:00") + 600.0 * i));
  }
  // Past midnight: the day has no new words yet, the last 24 hours have 5.
  EXPECT_EQ(newWordCount(log, iso("2026-12-15T00:30:00+07:00"), saigon), 5);

  log.push_back(newWordReview("morning", iso("2026-12-15T08:00:00+07:00")));
  log.push_back(newWordReview("noon", iso("2026-12-15T12:00:00+07:00")));
  // Next evening the rolling window has moved past the evening words.
  EXPECT_EQ(newWordCount(log, iso("2026-12-15T23:30:00+07:00"), saigon), 2);
  // At 22:25 the window still holds the evening words of 22:30 and 22:40
  // beside the day's two: 4 beats the day's 2.
  EXPECT_EQ(newWordCount(log, iso("2026-12-15T22:25:00+07:00"), saigon), 4);
}

TEST(NewWordCountTest, WindowBoundsAndReviewsAfterTheInstant) {
  const Calendar utc = Calendar::utc();
  const Instant at = iso("2026-12-15T06:00:00Z");
  // Exactly 24 hours old falls outside the window (and on the previous day).
  EXPECT_EQ(newWordCount(std::vector{newWordReview("a", at - 86400.0)}, at, utc), 0);
  EXPECT_EQ(newWordCount(std::vector{newWordReview("a", at - 86399.0)}, at, utc), 1);
  EXPECT_EQ(newWordCount(std::vector{newWordReview("a", at)}, at, utc), 1);
  // Later the same day: counts for the day, not for the window.
  EXPECT_EQ(newWordCount(std::vector{newWordReview("a", at + 3600.0)}, at, utc), 1);
  // Later, on the next day: counts for neither.
  EXPECT_EQ(newWordCount(std::vector{newWordReview("a", at + 86400.0)}, at, utc), 0);
}

TEST(NewWordCountTest, PrecomputedDayGivesTheSameCount) {
  const Calendar saigon = Calendar::named("Asia/Ho_Chi_Minh");
  const Instant at = iso("2026-12-15T00:30:00+07:00");
  // At 00:30, word a from 23:30 the evening before is in the window only, and word b at 01:30 is
  // in the day only.
  const std::vector log = {newWordReview("a", at - 3600.0), newWordReview("b", at + 3600.0)};
  // The overload taking a day interval must agree with the one that works it out from the
  // calendar, so a caller may compute the day once and reuse it.
  EXPECT_EQ(newWordCount(log, at, saigon.dayInterval(at)), newWordCount(log, at, saigon));
  // Each span holds one word, so the larger count is 1; merging the spans would give 2.
  EXPECT_EQ(newWordCount(log, at, saigon), 1);
}

}  // namespace
}  // namespace lc
