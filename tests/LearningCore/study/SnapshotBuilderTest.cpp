/*
 * Checks the snapshot for quick practice that is built from the learner's state, the word list and
 * the current time. Words and saved song insights become cards, ordered as due first, then
 * unreviewed, then scheduled for later, and the list is cut at 200 after ordering. Due dates and
 * recent new reviews travel beside the cards under rules of their own, so their sizes need not
 * match the cards'.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/study/SnapshotBuilder.h"
#include "StudyFixtures.h"

namespace lc {
namespace {

using testing::at;

// In seconds, the unit in which instants are added and compared here.
constexpr double day = 86'400;
const Instant now = at("2026-12-15T09:00:00+07:00");

TEST(SnapshotBuilderTest, AnEmptyStateAndNoWordsGiveAnEmptySnapshot) {
  AppState state;
  state.settings.dailyGoal = 10;
  const QuickPracticeSnapshot snapshot = buildQuickPracticeSnapshot(state, {}, now);
  EXPECT_EQ(snapshot.schemaVersion, 1);
  EXPECT_TRUE(Uuid::parse(snapshot.revision));
  EXPECT_EQ(snapshot.revision, Uuid::parse(snapshot.revision)->string()) << "upper case";
  EXPECT_EQ(snapshot.updatedAt, now);
  EXPECT_EQ(snapshot.dailyGoal, 10);
  EXPECT_TRUE(snapshot.cards.empty() && snapshot.dueDates.empty() &&
              snapshot.recentNewReviews.empty());
  // The same input gives a different revision on each of these two calls, so equal content can't
  // be recognised by comparing revisions.
  EXPECT_NE(buildQuickPracticeSnapshot(state, {}, now).revision, snapshot.revision);
}

TEST(SnapshotBuilderTest, CardsComeFromStudiedWordsTheLearnersLevelAndSavedInsights) {
  AppState state;
  state.settings.level = "A2";
  state.settings.dailyGoal = 7;  // copied without a check
  // The first word gets a card because it has progress, though its level isn't the learner's; the
  // second because it is at level A2. The third meets neither condition and must not appear.
  std::vector<Word> content = {testing::word("studiedB1", "B1"), testing::word("newA2", "A2"),
                               testing::word("otherB1", "B1")};
  state.progress["studiedB1"] = {.dueAt = now - 60};
  // Progress for a word outside the content yields neither a card nor a due date.
  state.progress["notInContent"] = {.dueAt = now - 120};
  state.songLearning.savedInsights = {
      {.id = "s1:i1",
       .songTitle = "Hello",
       .insight = {.id = "i1", .term = "hi", .meaningVi = "chào"}},
      {.id = "s1:i2",
       .songTitle = "Hello",
       .insight = {.id = "i2", .term = "bye", .meaningVi = "tạm biệt"}},
  };
  // Only the second insight is scheduled, so the first ranks with the unreviewed cards.
  state.songLearning.progress["s1:i2"] = {.dueAt = now + day};

  const QuickPracticeSnapshot snapshot = buildQuickPracticeSnapshot(state, content, now);
  EXPECT_EQ(snapshot.dailyGoal, 7);
  // The insight due in a day is missing here although it has a card: these dates come from word
  // progress alone.
  EXPECT_EQ(snapshot.dueDates, std::vector<Instant>{now - 60});
  const std::vector<WidgetStudyCard> expected = {
      {.id = "word:studiedB1",
       .wordID = "studiedB1",
       .term = "head-studiedB1",
       .meaningVi = "nghĩa studiedB1",
       .subtitle = "/studiedB1/",
       .dueAt = now - 60},
      {.id = "insight:s1:i1", .term = "hi", .meaningVi = "chào", .subtitle = "Insight · Hello"},
      {.id = "word:newA2",
       .wordID = "newA2",
       .term = "head-newA2",
       .meaningVi = "nghĩa newA2",
       .subtitle = "/newA2/"},
      {.id = "insight:s1:i2",
       .term = "bye",
       .meaningVi = "tạm biệt",
       .subtitle = "Insight · Hello",
       .dueAt = now + day},
  };
  EXPECT_EQ(snapshot.cards, expected);
}

TEST(SnapshotBuilderTest, RecentNewReviewsCoverExactlyTheLast48Hours) {
  AppState state;
  const auto review = [&](const char* id, Instant when, bool wasNew) {
    state.reviews.push_back({.id = id, .wordID = id, .at = when, .wasNew = wasNew});
  };
  // One second beyond 48 hours is dropped, while exactly 172,800 seconds is kept.
  review("tooOld", now - 172'801, true);
  review("edge", now - 172'800, true);
  review("notNew", now - 60, false);
  review("recent", now - 60, true);
  // There is no upper limit: a review stamped after now is kept as well.
  review("future", now + 60, true);
  const QuickPracticeSnapshot snapshot = buildQuickPracticeSnapshot(state, {}, now);
  std::vector<std::string> ids;
  for (const ReviewEvent& event : snapshot.recentNewReviews) ids.push_back(event.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"edge", "recent", "future"}));
}

TEST(SnapshotBuilderTest, MoreThan200CandidatesKeepTheFirst200InCardOrder) {
  AppState state;
  std::vector<Word> content;
  // 100 future, 100 never reviewed and 50 due words, listed in that order so
  // that a cut before sorting would keep the wrong ones.
  for (int i = 0; i < 100; ++i) {
    // Starting at 1000 keeps every number four digits long, so text order and number order agree.
    const std::string id = "future" + std::to_string(1000 + i);
    content.push_back(testing::word(id));
    // Due times run against the list order: future1000 is due in 100 minutes, future1099 in one.
    // Keeping the list order would therefore show up below.
    state.progress[id] = {.dueAt = now + (100 - i) * 60.0};
  }
  for (int i = 0; i < 100; ++i) content.push_back(testing::word("new" + std::to_string(1000 + i)));
  for (int i = 0; i < 50; ++i) {
    const std::string id = "due" + std::to_string(1000 + i);
    content.push_back(testing::word(id));
    state.progress[id] = {.dueAt = now - (i + 1) * 60.0};
  }
  const QuickPracticeSnapshot snapshot = buildQuickPracticeSnapshot(state, content, now);
  ASSERT_EQ(snapshot.cards.size(), 200u);
  // All 50 due and 100 future dates survive, because the limit of 200 applies to cards only.
  EXPECT_EQ(snapshot.dueDates.size(), 150u);
  EXPECT_EQ(snapshot.cards[0].id, "word:due1049") << "oldest due first";
  EXPECT_EQ(snapshot.cards[49].id, "word:due1000");
  EXPECT_EQ(snapshot.cards[50].id, "word:new1000");
  EXPECT_EQ(snapshot.cards[149].id, "word:new1099");
  // After 50 due and 100 new cards, 50 places remain. They go to future1099 down to future1050,
  // and the later ones are cut.
  EXPECT_EQ(snapshot.cards[150].id, "word:future1099") << "soonest future first";
  EXPECT_EQ(snapshot.cards[199].id, "word:future1050");
  EXPECT_NO_THROW(static_cast<void>(QuickPracticeSnapshot(snapshot).validated()));
}

}  // namespace
}  // namespace lc
