/*
 * Checks how ProgressReport::make turns an AppState, an instant and a calendar into daily counts,
 * streaks, a forecast, stages, retention and speaking trends. Tests fill a small state, often
 * through review() and newWords(), then compare the report with literal dates and counts. Many
 * events are placed as offsets back from the shared `now`, so moving that instant would shift them
 * onto other calendar days and break the expected dates. Later tests pass other calendars to show
 * that day borders come from the argument, and the last one pins the JSON form.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/progress/ProgressReport.h"
#include "LearningCore/progress/detail/ProgressReportJson.h"

namespace lc {
namespace {

// Today is Tuesday 2026-12-15 in Hanoi (no daylight saving: days start at
// 00:00 +07:00); `now` is its 21:00.
const Calendar& hanoi() {
  // Built on the first call and then shared, so tests can pass the calendar by reference without
  // looking the zone up again.
  static const Calendar calendar = Calendar::named("Asia/Ho_Chi_Minh");
  return calendar;
}
// The parse result is dereferenced unchecked, so the text must be a valid ISO 8601 time with its
// offset.
Instant at(const char* iso) { return *parseIso8601(iso); }
const Instant now = at("2026-12-15T21:00:00+07:00");
// In seconds, the unit added to and subtracted from an Instant here. Fractions work too: 0.5 * day
// before `now` is 09:00 the same day.
constexpr double day = 86'400;

// A review `daysAgo` days before `now` (same clock time).
ReviewEvent review(const std::string& word, double daysAgo, Rating rating = Rating::remembered,
                   bool wasNew = false, bool wasDue = true) {
  // The id joins the offset and the word, so two calls with the same word and offset give the same
  // id. As `now` is 21:00, an offset up to 0.875 stays on today, 0.9 falls at 23:24 yesterday, and
  // a negative one lies after `now`.
  return {.id = "S" + std::to_string(daysAgo) + ":" + word,
          .wordID = word,
          .at = now - daysAgo * day,
          .rating = rating,
          .wasNew = wasNew,
          .wasDue = wasDue};
}

// Words are named by day and index: newWords(4, 1) gives n1-0 to n1-3. They are distinct within a
// day and between days, so each one counts towards the goal of its day.
std::vector<ReviewEvent> newWords(int count, int daysAgo) {
  std::vector<ReviewEvent> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(review("n" + std::to_string(daysAgo) + "-" + std::to_string(i), daysAgo,
                         Rating::remembered, true, true));
  }
  return out;
}

TEST(ProgressReportTest, AnEmptyStateGivesAWindowOfZeros) {
  const ProgressReport report = ProgressReport::make(AppState{}, now, hanoi());
  EXPECT_EQ(report.today, "2026-12-15");
  // The window includes today, so 365 days ending on 2026-12-15 begin on 2025-12-16, not on
  // 2025-12-15.
  ASSERT_EQ(report.days.size(), 365u);
  EXPECT_EQ(report.days.front().date, "2025-12-16");
  EXPECT_EQ(report.days.back(), ProgressDay{.date = "2026-12-15"});
  EXPECT_EQ(report.streaks, ProgressStreaks{});
  // The forecast also starts with today at index 0, which puts its thirtieth day 29 days later, on
  // 2027-01-13.
  ASSERT_EQ(report.forecast.size(), 30u);
  EXPECT_EQ(report.forecast[1], (ForecastDay{.date = "2026-12-16", .due = 0}));
  EXPECT_EQ(report.forecast.back().date, "2027-01-13");
  // Stages are listed even when no word is in them, so a reader of the report can rely on five
  // entries.
  EXPECT_EQ(report.stages.size(), 5u);
  EXPECT_EQ(report.retention.due, 0);
  // With no due review there is nothing to divide by, so the rate is absent rather than 0.
  EXPECT_FALSE(report.retention.rate);
  // 2025-12-16 is a Tuesday: the first week starts on the Monday before.
  ASSERT_FALSE(report.speaking.weeks.empty());
  EXPECT_EQ(report.speaking.weeks.front().weekStart, "2025-12-15");
  EXPECT_EQ(report.speaking.weeks.back().weekStart, "2026-12-14");
  EXPECT_TRUE(report.speaking.trends.empty());
}

TEST(ProgressReportTest, StreaksOfReviewDaysAndGoalDays) {
  struct Case {
    const char* name;
    // A list of parts, so that a case can mix newWords() with hand-written reviews. The loop below
    // joins them into one log.
    std::vector<std::vector<ReviewEvent>> log;
    ProgressStreaks expected;
  };
  // An empty state has a daily goal of 5 new words, so newWords(5, 1) meets it and newWords(2, 0)
  // does not. In the repeated-word case there are five events but only four words, so no goal day
  // is earned. The offset -0.05 is 22:12 today: still the same date, but after `now`, so counting
  // it would wrongly make the run 2. Offsets 400 to 402 lie outside the default 365-day window yet
  // still set the longest run.
  const Case cases[] = {
      {"one missing day breaks the run; yesterday's run is still current",
       {{review("a", 6), review("a", 5), review("a", 4)}, {review("b", 2), review("b", 1)}},
       {.reviewDays = {.current = 2, .longest = 3}}},
      {"today counts once it has a review",
       {{review("a", 2), review("a", 1), review("a", 0.5)}},
       {.reviewDays = {.current = 3, .longest = 3}}},
      {"a run that ended two days ago is over",
       {{review("a", 3), review("a", 2)}},
       {.reviewDays = {.current = 0, .longest = 2}}},
      {"a day met by the goal against a day only reviewed",
       {newWords(5, 1), newWords(2, 0), {review("r", 0)}},
       {.reviewDays = {.current = 2, .longest = 2}, .goalDays = {.current = 1, .longest = 1}}},
      {"the same new word twice in a day counts once",
       {newWords(4, 1), {review("n1-0", 1, Rating::again, true, true)}},
       {.reviewDays = {.current = 1, .longest = 1}}},
      {"today meets the goal",
       {newWords(5, 1), newWords(5, 0)},
       {.reviewDays = {.current = 2, .longest = 2}, .goalDays = {.current = 2, .longest = 2}}},
      {"reviews stamped after the instant do not count",
       {{review("a", 1), review("a", -0.05)}},
       {.reviewDays = {.current = 1, .longest = 1}}},
      {"the longest run may lie before the window",
       {{review("a", 402), review("a", 401), review("a", 400), review("a", 1)}},
       {.reviewDays = {.current = 1, .longest = 3}}},
  };
  for (const Case& c : cases) {
    AppState state;
    for (const auto& part : c.log)
      state.reviews.insert(state.reviews.end(), part.begin(), part.end());
    EXPECT_EQ(ProgressReport::make(state, now, hanoi()).streaks, c.expected) << c.name;
  }
}

TEST(ProgressReportTest, DaysCountRatingsNewWordsInsightsAndRecordings) {
  AppState state;
  // Word c is reviewed twice as new, which adds 2 to the remembered count but only 1 to newWords.
  state.reviews = {review("a", 1, Rating::again), review("b", 1, Rating::hard),
                   review("c", 1, Rating::remembered, true, true),
                   review("c", 1, Rating::remembered, true, true), review("d", 0, Rating::again)};
  // A song review is counted only as an insight review; its default rating does not raise the
  // remembered count, which stays at 2.
  state.songLearning.reviews = {review("s1:i1", 1)};
  // Three attempts give 2 recordings because the repeated id A counts once. B is at 23:24 on the
  // 14th, so it belongs to yesterday although less than 24 hours have passed.
  state.attempts = {SpeakingAttempt{.id = "A", .createdAt = now - day},
                    SpeakingAttempt{.id = "A", .createdAt = now - day},
                    SpeakingAttempt{.id = "B", .createdAt = now - 0.9 * day}};
  const ProgressReport report = ProgressReport::make(state, now, hanoi(), {.days = 2});
  ASSERT_EQ(report.days.size(), 2u);
  EXPECT_EQ(report.days[0], (ProgressDay{.date = "2026-12-14",
                                         .again = 1,
                                         .hard = 1,
                                         .remembered = 2,
                                         .newWords = 1,
                                         .insightReviews = 1,
                                         .recordings = 2}));
  EXPECT_EQ(report.days[1], (ProgressDay{.date = "2026-12-15", .again = 1}));
}

TEST(ProgressReportTest, ForecastCountsOverdueWordsToday) {
  AppState state;
  // The times sit on both sides of each day border. A word due at 23:59 is after `now` but still
  // today's, one due at 00:00 is tomorrow's, and 2027-01-14 is one day past the end of the
  // forecast.
  state.progress = {
      {"overdue", {.dueAt = now - 3 * day}},
      {"later-today", {.dueAt = at("2026-12-15T23:59:00+07:00")}},
      {"tomorrow", {.dueAt = at("2026-12-16T00:00:00+07:00")}},
      {"day-29", {.dueAt = at("2027-01-13T12:00:00+07:00")}},
      {"day-30", {.dueAt = at("2027-01-14T00:00:00+07:00")}},
  };
  const ProgressReport report = ProgressReport::make(state, now, hanoi());
  std::vector<std::int64_t> due;
  for (const ForecastDay& d : report.forecast) due.push_back(d.due);
  // Starts as 30 zeros; only the three days below receive words. Index 0 holds both the overdue
  // word and the one due later today, and day-30 appears nowhere.
  std::vector<std::int64_t> expected(30);
  expected[0] = 2;
  expected[1] = 1;
  expected[29] = 1;
  EXPECT_EQ(due, expected);
}

TEST(ProgressReportTest, StagesAndMasteredWords) {
  AppState state;
  state.progress = {{"a", {.stage = 0}},
                    {"b", {.stage = -3}},
                    {"c", {.stage = 2, .streak = 3}},
                    {"d", {.stage = 4, .streak = 5}},
                    {"e", {.stage = 9}}};
  const ProgressReport report = ProgressReport::make(state, now, hanoi());
  // Out-of-range stages are clamped to 0 to 4: -3 is counted with stage 0 and 9 with stage 4.
  const std::vector<StageCount> expected = {{0, 2}, {1, 0}, {2, 1}, {3, 0}, {4, 2}};
  EXPECT_EQ(report.stages, expected);
  EXPECT_EQ(report.mastered, 2);
}

TEST(ProgressReportTest, RetentionCountsDueReviewsByTheGapSinceTheLastOne) {
  AppState state;
  state.reviews = {
      review("a", 40, Rating::remembered, true, true),  // new: never a retention check
      review("a", 33),                                  // due, but outside the 30 days
      review("a", 26),                                  // 7 days after the last: 7-13
      review("b", 3, Rating::remembered, true, true),
      review("b", 2, Rating::again),  // 1 day: 0-1
      review("b", 1.5),               // not due: left out
      review("c", 1, Rating::hard),   // nothing before it in the log: overall only
      review("a", 0),                 // 26 days: 14-29
  };
  // Index 5 is the review of b at 1.5 days. The flag is set here because it is the helper's last
  // argument; adding a row above it in the list means changing this index.
  state.reviews[5].wasDue = false;
  const ProgressRetention retention = ProgressReport::make(state, now, hanoi()).retention;
  EXPECT_EQ(retention.days, 30);
  // The four are a at 26 and 0 days, b at 2 and c at 1. Only the two of a were remembered, since
  // both again and hard count as misses, which gives 2 / 4 = 0.5.
  EXPECT_EQ(retention.due, 4);
  EXPECT_EQ(retention.remembered, 2);
  EXPECT_EQ(retention.rate, 0.5);
  // The buckets add up to 3, not 4, because c has no earlier review to measure a gap from. The
  // review of a at 33 days is outside the window but still supplies the 7-day gap for the one at
  // 26. Buckets without reviews carry no rate, and the last has no upper bound.
  const std::vector<RetentionBucket> expected = {
      {.fromDays = 0, .toDays = 1, .due = 1, .remembered = 0, .rate = 0.0},
      {.fromDays = 2, .toDays = 6},
      {.fromDays = 7, .toDays = 13, .due = 1, .remembered = 1, .rate = 1.0},
      {.fromDays = 14, .toDays = 29, .due = 1, .remembered = 1, .rate = 1.0},
      {.fromDays = 30},
  };
  EXPECT_EQ(retention.buckets, expected);
}

TEST(ProgressReportTest, SpeakingWeeksAndScoreTrendsByMode) {
  const auto attempt = [](std::string id, std::string mode, Instant created,
                          std::optional<double> accuracy, std::optional<double> fluency) {
    SpeakingAttempt a{.id = std::move(id), .mode = std::move(mode), .createdAt = created};
    // With neither score given the attempt keeps no result, so it stands for a recording that was
    // never assessed.
    if (accuracy || fluency) {
      a.result = AssessmentResult{.accuracy = accuracy, .fluency = fluency, .completeness = 90};
    }
    return a;
  };
  AppState state;
  state.attempts = {
      attempt("1", "scripted", at("2026-12-07T09:00:00+07:00"), 60, 70),  // Monday, week of 7th
      attempt("2", "scripted", at("2026-12-13T23:00:00+07:00"), 80, std::nullopt),  // Sunday
      attempt("3", "shadowing", at("2026-12-08T09:00:00+07:00"), std::nullopt, std::nullopt),
      attempt("4", "scripted", at("2026-12-14T00:00:00+07:00"), 90, 50),  // Monday, week of 14th
      attempt("5", "unscripted", at("2026-12-15T08:00:00+07:00"), 40, 40),
  };
  // Fourteen days ending on the 15th start on Wednesday 2026-12-02, so the first week is the one
  // beginning Monday 2026-11-30. It is listed with 0 recordings.
  const ProgressReport report = ProgressReport::make(state, now, hanoi(), {.days = 14});
  const std::vector<SpeakingWeek> weeks = {{"2026-11-30", 0}, {"2026-12-07", 3}, {"2026-12-14", 2}};
  EXPECT_EQ(report.speaking.weeks, weeks);
  // Each average uses only the attempts that have that score: accuracy is (60 + 80) / 2 = 70,
  // while fluency is 70 from the first attempt alone. The shadowing attempt counts among the
  // week's 3 recordings but has no result, so its mode gets no trend.
  const std::vector<ScoreTrend> trends = {
      {.mode = "scripted",
       .weeks = {{.weekStart = "2026-12-07",
                  .assessed = 2,
                  .accuracy = 70,
                  .fluency = 70,
                  .completeness = 90},
                 {.weekStart = "2026-12-14",
                  .assessed = 1,
                  .accuracy = 90,
                  .fluency = 50,
                  .completeness = 90}}},
      {.mode = "unscripted",
       .weeks = {{.weekStart = "2026-12-14",
                  .assessed = 1,
                  .accuracy = 40,
                  .fluency = 40,
                  .completeness = 90}}},
  };
  EXPECT_EQ(report.speaking.trends, trends);
}

// New York leaves daylight saving on 2026-11-01: that day lasts 25 hours.
TEST(ProgressReportTest, DaysFollowTheCalendarAcrossADaylightSavingChange) {
  const Calendar newYork = Calendar::named("America/New_York");
  AppState state;
  // The helper supplies the other fields; its times are replaced below with instants around the
  // clock change.
  state.reviews = {review("a", 0), review("b", 0), review("c", 0)};
  state.reviews[0].at = at("2026-11-01T00:10:00-04:00");
  state.reviews[1].at = at("2026-11-01T23:50:00-05:00");  // 24h40m later, the same day
  state.reviews[2].at = at("2026-11-02T00:10:00-05:00");
  const ProgressReport report =
      ProgressReport::make(state, at("2026-11-02T12:00:00-05:00"), newYork, {.days = 3});
  ASSERT_EQ(report.days.size(), 3u);
  EXPECT_EQ(report.days[1].date, "2026-11-01");
  // A day taken as a fixed 86,400 seconds from midnight would end at 23:00 -05:00 and push the
  // 23:50 review into 2 November.
  EXPECT_EQ(report.days[1].remembered, 2);
  EXPECT_EQ(report.days[2].remembered, 1);
  EXPECT_EQ(report.streaks.reviewDays, (ProgressStreak{.current = 2, .longest = 2}));
}

// The same log seen by a learner who moved from Hanoi to London: the days
// are those of the calendar the report is asked with.
TEST(ProgressReportTest, DaysFollowTheCalendarPassedIn) {
  AppState state;
  state.reviews = {review("a", 0)};
  state.reviews[0].at = at("2026-12-15T05:00:00+07:00");  // 2026-12-14 22:00 in London
  state.progress["a"] = {.dueAt = at("2026-12-16T06:00:00+07:00")};
  // This is 05:00 in London, so both calendars agree that today is the 15th and both windows cover
  // the 14th and 15th. Only the review and the due time fall on different dates.
  const Instant asked = at("2026-12-15T12:00:00+07:00");
  const ProgressReport inHanoi = ProgressReport::make(state, asked, hanoi(), {.days = 2});
  const ProgressReport inLondon =
      ProgressReport::make(state, asked, Calendar::named("Europe/London"), {.days = 2});
  EXPECT_EQ(inHanoi.days[1].remembered, 1);
  EXPECT_EQ(inLondon.days[0], (ProgressDay{.date = "2026-12-14", .remembered = 1}));
  EXPECT_EQ(inHanoi.forecast[1].due, 1);
  EXPECT_EQ(inLondon.forecast[0].due, 1);  // 2026-12-15 23:00 in London
}

TEST(ProgressReportTest, TheWindowIsBounded) {
  // Both ends are covered: zero and a negative number below the range, and one more than the
  // maximum above it.
  for (const int days : {0, -1, ProgressOptions::maxDays + 1}) {
    EXPECT_THROW(static_cast<void>(ProgressReport::make(AppState{}, now, hanoi(), {.days = days})),
                 std::invalid_argument)
        << days;
  }
  // One day is the smallest window accepted, and it holds just today.
  EXPECT_EQ(ProgressReport::make(AppState{}, now, hanoi(), {.days = 1}).days.size(), 1u);
}

TEST(ProgressReportTest, JsonKeysInOrderWithAbsentValuesLeftOut) {
  AppState state;
  state.reviews = {review("a", 0, Rating::hard)};
  const std::string text = json::encode(ProgressReport::make(state, now, hanoi(), {.days = 1}));
  // Only the start of the text is compared, which fixes the key order there without spelling out
  // the whole report.
  const std::string start =
      R"({"today":"2026-12-15","dailyGoal":5,"days":[{"date":"2026-12-15","again":0,)"
      R"("hard":1,"remembered":0,"newWords":0,"insightReviews":0,"recordings":0}],)"
      R"("streaks":{"reviewDays":{"current":1,"longest":1},)";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // The rate is written as 0 here because one review was due and rated hard. A zero rate is a
  // value and must not be dropped like an absent one.
  EXPECT_NE(text.find(R"("retention":{"days":30,"due":1,"remembered":0,"rate":0,"buckets":[)"),
            std::string::npos)
      << text;
  // The open-ended bucket has neither toDays nor rate, so both keys are left out rather than
  // written as null.
  EXPECT_NE(text.find(R"({"fromDays":30,"due":0,"remembered":0}])"), std::string::npos) << text;
}

}  // namespace
}  // namespace lc
