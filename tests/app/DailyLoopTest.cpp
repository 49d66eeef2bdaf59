// The study screen's loop around a session: when each rating brings a word
// back, what a finished session tells, and which words a practice round
// takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/study/AppState.h"
#include "app/DailyLoop.h"

namespace quivo::app {
namespace {

constexpr double day = 86400;
// 2026-12-18 10:00 in Ho Chi Minh City (03:00 UTC).
const lc::Instant now{819'255'600};

// The id doubles as the headword, and the level defaults to A1 so that a test names it only where
// it matters.
lc::Word word(const std::string& id, const std::string& level = "A1") {
  return lc::Word{.id = id, .headword = id, .level = level};
}

std::vector<std::string> ids(const std::vector<lc::Word>& words) {
  std::vector<std::string> out;
  for (const lc::Word& one : words) out.push_back(one.id);
  return out;
}

TEST(DailyLoopTest, DelaysReadInTheNearestWholeUnit) {
  // The cases sit at the edges where the unit changes. 45 seconds round up to 1 minute. 3580
  // seconds are 59.7 minutes, which would round to 60, so the text moves on to 1 hour; a day less
  // a minute likewise reads 1 day and not 24 hours. Negative delays read as now.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {-5, "bây giờ"},   {10, "bây giờ"},     {45, "1 phút"},        {600, "10 phút"},
      {3000, "50 phút"}, {3580, "1 giờ"},     {5 * 3600, "5 giờ"},   {day - 60, "1 ngày"},
      {day, "1 ngày"},   {3 * day, "3 ngày"}, {30 * day, "30 ngày"},
  };
  for (const auto& one : cases) EXPECT_EQ(delayText(one.seconds), one.text) << one.seconds;
}

TEST(DailyLoopTest, EachRatingComesBackWhenTheSchedulerSays) {
  const lc::Calendar zone = lc::Calendar::named("Asia/Ho_Chi_Minh");
  // Joins each rating with its delay, so that one comparison covers the ratings, their order and
  // their texts.
  const auto afters = [&](const std::optional<lc::WordProgress>& progress) {
    std::vector<std::string> out;
    for (const RatingOutcome& outcome : ratingOutcomes(progress, now, zone)) {
      out.push_back(outcome.rating + " " + outcome.after);
    }
    return out;
  };
  using Texts = std::vector<std::string>;
  // A word without progress is treated as new: a lapse returns in ten minutes, and both other
  // ratings return the next day.
  EXPECT_EQ(afters(std::nullopt), (Texts{"again 10 phút", "hard 1 ngày", "remembered 1 ngày"}));
  EXPECT_EQ(afters(lc::WordProgress{.dueAt = now - day, .stage = 2, .streak = 2}),
            (Texts{"again 10 phút", "hard 1 ngày", "remembered 7 ngày"}));
  // Rated before it is due, a word keeps its date whatever the rating.
  EXPECT_EQ(afters(lc::WordProgress{.dueAt = now + 3 * day, .stage = 3}),
            (Texts{"again 3 ngày", "hard 3 ngày", "remembered 3 ngày"}));
  // Index 0 is the "again" outcome, due 600 seconds on. The date is carried as ISO 8601 text, not
  // as an Instant.
  EXPECT_EQ(ratingOutcomes(std::nullopt, now, zone)[0].dueAt, lc::toIso8601(now + 600));
}

TEST(DailyLoopTest, ASummaryCountsItsOwnSessionAndListsItsLapsesInOrder) {
  lc::AppState state;
  const std::vector<lc::Word> words = {word("a"), word("b"), word("c"), word("d")};
  const lc::Calendar zone = lc::Calendar::utc();
  // The session order differs from the course order (c before a), and "gone" is missing from the
  // course list, so the summary has to cope with both.
  state.session = lc::StudySession{.id = "S", .wordIDs = {"c", "a", "gone", "b", "d"}, .cursor = 0};
  state.review("c", lc::Rating::again, "S", now, zone);
  state.review("a", lc::Rating::again, "S", now, zone);
  state.review("gone", lc::Rating::again, "S", now, zone);  // no longer in the course
  state.review("b", lc::Rating::hard, "S", now, zone);
  state.review("d", lc::Rating::remembered, "S", now, zone);
  // This lapse belongs to another session; if it were counted, again would be 4 and d would join
  // the lapsed words.
  state.review("d", lc::Rating::again, "OTHER", now + 2 * day, zone);

  const SessionSummary summary = summarise(state, *state.session, words, now + 60);
  // The lapses counted are c, a and gone. A word no longer in the course still counts as a rating
  // but cannot be listed, so againWords holds two.
  EXPECT_EQ(summary.again, 3);
  EXPECT_EQ(summary.hard, 1);
  EXPECT_EQ(summary.remembered, 1);
  EXPECT_EQ(ids(summary.againWords), (std::vector<std::string>{"c", "a"}));
  // The lapses come back first, ten minutes after they were rated.
  EXPECT_EQ(summary.nextReview, lc::toIso8601(now + 600));
  // The summary is made 60 seconds after the ratings, so 540 of the 600 seconds remain.
  EXPECT_EQ(summary.nextReviewAfter, "9 phút");
}

TEST(DailyLoopTest, PracticeTakesTodaysLapsesThenTheWeakest) {
  const lc::Calendar zone = lc::Calendar::named("Asia/Ho_Chi_Minh");
  const std::vector<lc::Word> words = {word("strong"),    word("weak"),   word("weaker"),
                                       word("yesterday"), word("today1"), word("today2"),
                                       word("b2", "B2")};
  lc::AppState state;
  // Stage, streak and due date are chosen to pull in different directions: weaker is due after
  // weak but has the lower stage, and today2 has a high stage despite its lapse.
  state.progress["strong"] = {.dueAt = now + 9 * day, .stage = 4, .streak = 5};
  state.progress["weak"] = {.dueAt = now + day, .stage = 1, .streak = 1};
  state.progress["weaker"] = {.dueAt = now + 2 * day, .stage = 0, .streak = 0};
  state.progress["yesterday"] = {.dueAt = now + day, .stage = 1, .streak = 0};
  state.progress["today1"] = {.dueAt = now + 600, .stage = 0, .streak = 0};
  state.progress["today2"] = {.dueAt = now + 600, .stage = 3, .streak = 0};
  state.progress["not-in-course"] = {.dueAt = now, .stage = 0, .streak = 0};
  // Adds only the review record and leaves progress as set above, so the time of a lapse and the
  // strength of a word vary independently.
  const auto lapse = [&](const std::string& id, lc::Instant at) {
    state.reviews.push_back({.id = "S:" + id, .wordID = id, .at = at, .rating = lc::Rating::again});
  };
  lapse("yesterday", now - day);
  lapse("today1", now - 3600);
  lapse("today2", now - 60);
  lapse("not-in-course", now - 30);

  // Today's lapses lead, latest first, whatever their stage: today2 at stage 3 stands before
  // weaker at stage 0. The rest go from weak to strong; weaker precedes yesterday although it is
  // due a day later. The words not-in-course and b2 are left out, the first absent from the
  // course, the second without progress.
  EXPECT_EQ(ids(practiceWords(state, words, now, zone, 10)),
            (std::vector<std::string>{"today2", "today1", "weaker", "yesterday", "weak",
                                      "strong"}));  // yesterday's lapse is not today's
  // The limit cuts the finished order, so a short round keeps today's lapses and drops the
  // strongest words.
  EXPECT_EQ(ids(practiceWords(state, words, now, zone, 3)),
            (std::vector<std::string>{"today2", "today1", "weaker"}));

  // A learner with no record yet practises the course's words of their level.
  lc::AppState fresh;
  // With no progress to rank, the level setting selects the words; b2 is the only one here that is
  // not A1.
  fresh.settings.level = "B2";
  EXPECT_EQ(ids(practiceWords(fresh, words, now, zone, 10)), (std::vector<std::string>{"b2"}));
}

}  // namespace
}  // namespace quivo::app
