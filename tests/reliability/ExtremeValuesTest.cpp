// Counts a host can set in memory to any value (files are checked on load):
// the daily goal and a session's cursor at the ends of their type give the
// sensible answer, and the sanitizers see no overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LearningCore/content/Word.h"
#include "LearningCore/foundation/Saturating.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/NextStudyAction.h"

namespace lc {
namespace {

// Feeds counts at and near both ends of std::int64_t to the saturating helpers and to the study
// code that subtracts with such counts, in this process and not through the tool. The three tests
// after the arithmetic one walk tables of input and expected result, with the input named in the
// failure trace. The session test builds a new AppState for each row because it changes the state,
// while the snapshot and resume tests keep one object and overwrite a single field. Times are
// fixed instants in UTC, so results don't hang on the machine's clock or zone.
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

TEST(ExtremeValuesTest, SaturatingArithmeticStopsAtTheEnds) {
  EXPECT_EQ(saturatingSub<std::int64_t>(lowest, 1), lowest);
  EXPECT_EQ(saturatingSub<std::int64_t>(highest, -1), highest);
  // 0 - lowest is 2^63, one more than highest, so it clamps; -1 - lowest on the next line is
  // exactly highest and needs no clamp.
  EXPECT_EQ(saturatingSub<std::int64_t>(0, lowest), highest);
  EXPECT_EQ(saturatingSub<std::int64_t>(-1, lowest), highest);
  EXPECT_EQ(saturatingSub<std::int64_t>(5, 7), -2);
  EXPECT_EQ(saturatingAdd<std::int64_t>(highest, 1), highest);
  EXPECT_EQ(saturatingAdd<std::int64_t>(lowest, -1), lowest);
  // Opposite signs can't overflow: -2^63 + (2^63 - 1) is -1, so the ends must not be returned
  // here.
  EXPECT_EQ(saturatingAdd<std::int64_t>(lowest, highest), -1);
}

std::vector<Word> words() {
  std::vector<Word> all;
  for (const char* id : {"w1", "w2", "w3"}) all.push_back(Word{.id = id, .level = "A1"});
  return all;
}

TEST(ExtremeValuesTest, SessionStartWithExtremeDailyGoals) {
  const Calendar utc = Calendar::utc();
  const Instant at{1000};
  // lowest - 1 has to clamp and lowest + 1 - 1 just fits; both leave no allowance. With highest
  // the word list is the limit: w1 has been reviewed, so w2 and w3 remain.
  for (const auto& [goal, newWords] : std::vector<std::pair<std::int64_t, std::size_t>>{
           {lowest, 0}, {lowest + 1, 0}, {-1, 0}, {highest, 2}}) {
    SCOPED_TRACE(goal);
    AppState state;
    // One new word taken up today, so the allowance is goal - 1.
    ASSERT_TRUE(state.review("w1", Rating::remembered, "S0", at, utc));
    state.settings.dailyGoal = goal;
    EXPECT_EQ(state.nextSessionWordIDs(words(), at, utc).size(), newWords);
    EXPECT_EQ(NextStudyAction::make(state, words(), at, utc).count,
              static_cast<std::int64_t>(newWords));
    // Comes after the two queries, because a started session could turn the next action into a
    // resume.
    state.startSession(words(), at, utc);
    EXPECT_EQ(state.session ? state.session->wordIDs.size() : 0, newWords);
  }
}

TEST(ExtremeValuesTest, SnapshotEligibilityWithExtremeDailyGoals) {
  const Calendar utc = Calendar::utc();
  const Instant at{1000};
  QuickPracticeSnapshot snapshot{
      .schemaVersion = 1,
      .revision = "R",
      .updatedAt = Instant{0},
      .cards = {WidgetStudyCard{
          .id = "word:new", .wordID = "new", .term = "t", .meaningVi = "m", .subtitle = "s"}},
      .dueDates = {},
      .dailyGoal = 0,
      .recentNewReviews = {ReviewEvent{.id = "S:w",
                                       .wordID = "w",
                                       .at = Instant{900},
                                       .rating = Rating::again,
                                       .wasNew = true,
                                       .wasDue = true}}};
  // The new review at 900 falls on the same day as 1000 and uses up one of the goal, so lowest - 1
  // comes up again. With highest the single card is the limit.
  for (const auto& [goal, eligible] : std::vector<std::pair<std::int64_t, std::size_t>>{
           {lowest, 0}, {lowest + 1, 0}, {highest, 1}}) {
    SCOPED_TRACE(goal);
    snapshot.dailyGoal = goal;
    EXPECT_EQ(snapshot.eligibleCards(at, utc).size(), eligible);
  }
}

// count = words - cursor and completed = cursor, whatever the cursor; the
// difference stops only at the end of the type.
TEST(ExtremeValuesTest, ResumeWithACursorOutsideTheSession) {
  const Calendar utc = Calendar::utc();
  AppState state;
  state.session = StudySession{.id = "S", .wordIDs = {"w1", "w2", "w3"}, .cursor = 0};
  // With 3 words, 3 - (lowest + 3) is 2^63 and clamps by one, 3 - (lowest + 4) is exactly highest,
  // and lowest + 5 gives the first count below it.
  for (const auto& [cursor, count] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{lowest, highest},
                                                          {lowest + 3, highest},
                                                          {lowest + 4, highest},
                                                          {lowest + 5, highest - 1},
                                                          {-2, 5},
                                                          {-1, 4},
                                                          {0, 3},
                                                          {1, 2}}) {
    SCOPED_TRACE(cursor);
    state.session->cursor = cursor;
    const NextStudyAction action = NextStudyAction::make(state, words(), Instant{0}, utc);
    EXPECT_EQ(action.kind, NextStudyAction::Kind::resume);
    EXPECT_EQ(action.count, count);
    EXPECT_EQ(action.completed, cursor);
    EXPECT_EQ(action.total, 3);
  }

  // At or past the end the session is complete: no resume.
  state.session->cursor = highest;
  EXPECT_NE(NextStudyAction::make(state, words(), Instant{0}, utc).kind,
            NextStudyAction::Kind::resume);
}

}  // namespace
}  // namespace lc
