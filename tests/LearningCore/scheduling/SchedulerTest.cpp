/*
 * Pins how a rating turns one progress record into the next. Scheduler::rate() takes the previous
 * record, if there is one, and returns a new one with its due date, stage, streak and last
 * success, or the same values when the word is not due yet. Time is passed in as an instant
 * together with a calendar, because intervals are counted in seconds while streaks depend on local
 * dates. A last test fixes the JSON form of the record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/Scheduler.h"
#include "LearningCore/scheduling/WordProgress.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LearningCore/scheduling/detail/WordProgressJson.h"

namespace lc {
namespace {

// In seconds, the unit in which instants are shifted.
constexpr double day = 86'400;

Instant at(const char* iso) { return *parseIso8601(iso); }

// The static local is built on first use and then shared by the tests, so the returned reference
// stays valid.
const Calendar& hanoi() {
  static const Calendar calendar = Calendar::named("Asia/Ho_Chi_Minh");
  return calendar;
}

TEST(SchedulerTest, FirstRatingOfAWordWithoutARecord) {
  const Instant now = at("2026-12-15T08:00:00+07:00");
  struct Case {
    Rating rating;
    WordProgress expected;
  };
  // Again brings the word back after 600 seconds and hard after a day, both at stage 0 with no
  // success recorded. Remembered also waits one day but moves to stage 1 and starts the streak.
  const Case cases[] = {
      {Rating::again, {.dueAt = now + 600, .stage = 0, .streak = 0}},
      {Rating::hard, {.dueAt = now + day, .stage = 0, .streak = 0}},
      {Rating::remembered, {.dueAt = now + day, .stage = 1, .streak = 1, .lastSuccess = now}},
  };
  for (const Case& c : cases) {
    const WordProgress next = Scheduler::rate(std::nullopt, c.rating, now, hanoi());
    EXPECT_EQ(next, c.expected) << rawValue(c.rating);
    EXPECT_FALSE(next.isMastered());
  }
}

TEST(SchedulerTest, RememberedClimbsTheLadderFromAnyStoredStage) {
  const Instant now = at("2026-12-15T08:00:00+07:00");
  struct Case {
    std::int64_t stageBefore;
    double days;
    std::int64_t stageAfter;
  };
  // The stored stage picks the interval and then goes up by one, with 4 as the top: stage 2 gives
  // 7 days and stage 3. Values out of range are brought into it first, so -3 acts like 0, and the
  // largest integer acts like 4 instead of overflowing when one is added.
  const Case cases[] = {
      {-3, 1, 1}, {0, 1, 1},  {1, 3, 2},  {2, 7, 3},
      {3, 14, 4}, {4, 30, 4}, {9, 30, 4}, {std::numeric_limits<std::int64_t>::max(), 30, 4}};
  for (const Case& c : cases) {
    // Due long ago: the interval counts from the rating, not the old due date.
    const WordProgress before{.dueAt = now - 40 * day, .stage = c.stageBefore, .streak = 2};
    const WordProgress next = Scheduler::rate(before, Rating::remembered, now, hanoi());
    EXPECT_EQ(next.dueAt, now + c.days * day) << c.stageBefore;
    EXPECT_EQ(next.stage, c.stageAfter) << c.stageBefore;
    EXPECT_EQ(next.streak, 3) << c.stageBefore;
    EXPECT_EQ(next.lastSuccess, now) << c.stageBefore;
  }
}

TEST(SchedulerTest, ANotYetDueRecordIsReturnedUnchangedWhateverTheRating) {
  const Instant now = at("2026-12-15T08:00:00+07:00");
  // One second short of the due time is enough for the rating to be ignored, even when it is a
  // lapse.
  const WordProgress early{.dueAt = now + 1, .stage = 3, .streak = 2, .lastSuccess = now - 7 * day};
  for (const Rating rating : allRatingCases) {
    EXPECT_EQ(Scheduler::rate(early, rating, now, hanoi()), early) << rawValue(rating);
  }
  // Due exactly now counts as due.
  const WordProgress due{.dueAt = now, .stage = 3, .streak = 2};
  EXPECT_EQ(Scheduler::rate(due, Rating::hard, now, hanoi()),
            (WordProgress{.dueAt = now + day, .stage = 0, .streak = 0}));
}

TEST(SchedulerTest, StreakCountsOncePerCalendarDayAndLapsesReset) {
  // 23:00 and 00:30 in Hanoi are different days although 90 minutes apart;
  // 00:30 and 23:30 of the same date are one day.
  const Instant lateEvening = at("2026-12-15T23:00:00+07:00");
  const Instant justAfterMidnight = at("2026-12-16T00:30:00+07:00");
  const Instant sameDayLater = at("2026-12-16T23:30:00+07:00");

  WordProgress progress{
      .dueAt = lateEvening, .stage = 1, .streak = 1, .lastSuccess = lateEvening - day};
  // The last success was the day before, so the streak becomes 2; the stage goes from 1 to 2 and
  // the due date moves 3 days ahead.
  progress = Scheduler::rate(progress, Rating::remembered, lateEvening, hanoi());
  EXPECT_EQ(progress.streak, 2);

  // Without this the record would not be due yet and rate() would return it unchanged.
  progress.dueAt = justAfterMidnight;  // pretend it came due again
  progress = Scheduler::rate(progress, Rating::remembered, justAfterMidnight, hanoi());
  // The local date has changed since 23:00, which is enough for a third success and for the word
  // to count as mastered.
  EXPECT_EQ(progress.streak, 3);
  EXPECT_TRUE(progress.isMastered());
  EXPECT_EQ(progress.lastSuccess, justAfterMidnight);

  progress.dueAt = sameDayLater;
  progress = Scheduler::rate(progress, Rating::remembered, sameDayLater, hanoi());
  // Stage and due date still advance on a second success that day, from 3 to 4 with 14 days to
  // wait; the streak and lastSuccess stay as they were.
  EXPECT_EQ(progress.stage, 4);
  EXPECT_EQ(progress.dueAt, sameDayLater + 14 * day);
  EXPECT_EQ(progress.streak, 3) << "a second success on one day is not counted";
  EXPECT_EQ(progress.lastSuccess, justAfterMidnight);

  const Instant later = progress.dueAt;
  // A lapse clears lastSuccess along with the streak, as the expected record leaves it unset.
  EXPECT_EQ(Scheduler::rate(progress, Rating::hard, later, hanoi()),
            (WordProgress{.dueAt = later + day, .stage = 0, .streak = 0}));
}

TEST(SchedulerTest, StreakSaturatesAtTheLargestValue) {
  const Instant now = at("2026-12-15T08:00:00+07:00");
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  const WordProgress stored{
      .dueAt = now, .stage = 4, .streak = largest, .lastSuccess = now - 2 * day};
  // The last success was two days earlier, so this one would normally add to the streak; the
  // updated lastSuccess shows that it was still recorded.
  const WordProgress next = Scheduler::rate(stored, Rating::remembered, now, hanoi());
  EXPECT_EQ(next.streak, largest);
  EXPECT_EQ(next.lastSuccess, now);
}

TEST(WordProgressTest, JsonFormKeepsKeyOrderAndOptionalLastSuccess) {
  const WordProgress fresh{.dueAt = Instant{600.5}, .stage = 0, .streak = 0};
  EXPECT_EQ(json::encode(fresh), R"({"dueAt":600.5,"stage":0,"streak":0})");
  const WordProgress studied{
      .dueAt = Instant{86400}, .stage = 2, .streak = 3, .lastSuccess = Instant{100}};
  EXPECT_EQ(json::encode(studied), R"({"dueAt":86400,"stage":2,"streak":3,"lastSuccess":100})");
  EXPECT_EQ(json::decode<WordProgress>(json::encode(studied)), studied);
  // A null lastSuccess reads the same as a missing key, and the order of the keys is free.
  EXPECT_EQ(
      json::decode<WordProgress>(R"({"lastSuccess":null,"streak":0,"stage":0,"dueAt":600.5})"),
      fresh);
  // The streak is required even though a new record has it at 0.
  EXPECT_THROW(static_cast<void>(json::decode<WordProgress>(R"({"dueAt":1,"stage":0})")),
               json::DecodingError);
  EXPECT_THROW(
      static_cast<void>(json::decode<WordProgress>(R"({"dueAt":"1","stage":0,"streak":0})")),
      json::DecodingError);
}

}  // namespace
}  // namespace lc
