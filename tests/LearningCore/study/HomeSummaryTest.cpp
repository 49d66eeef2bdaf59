/*
 * Covers two summaries computed from the learner's state at a given time: which study action to
 * offer next, and how much was done today. Both take the calendar as an argument, since "today"
 * depends on the zone. The next-action tests also encode the state to JSON before and after the
 * call, to show that asking for a suggestion changes nothing that is stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/detail/DailyLearningActivityJson.h"
#include "LearningCore/study/detail/NextStudyActionJson.h"
#include "StudyFixtures.h"

namespace lc {
namespace {

using testing::at;
using testing::hanoi;
using testing::words;
using Kind = NextStudyAction::Kind;

const Instant now = at("2026-12-15T09:00:00+07:00");

TEST(NextStudyActionTest, ASessionInProgressIsResumedWhateverIsDue) {
  AppState state;
  // Only the length and cursor matter here, so one ID is repeated: 4 of 10 done leaves a count of
  // 6.
  state.session =
      StudySession{.id = "S", .wordIDs = std::vector<std::string>(10, "w"), .cursor = 4};
  // A due word competes with the open session and must lose to it.
  state.progress["d"] = {.dueAt = now - 1};
  const auto before = json::encode(state);
  EXPECT_EQ(NextStudyAction::make(state, words({"d"}), now, hanoi()),
            (NextStudyAction{.kind = Kind::resume, .count = 6, .completed = 4, .total = 10}));
  EXPECT_EQ(json::encode(state), before);
}

TEST(NextStudyActionTest, OtherwiseWhatANewSessionWouldHold) {
  struct Case {
    const char* name;
    // Adds a session whose cursor has reached its end (1 of 1), which must not be offered for
    // resuming.
    bool completedSession;
    std::vector<const char*> due;
    // New words already taken today. Five use up the default daily goal, so unseen words are no
    // longer offered and practice is.
    std::int64_t newToday;
    std::vector<const char*> fresh;
    // The words are created without a level: A1 finds them, B2 finds none and leads to
    // chooseLevel.
    const char* level;
    NextStudyAction expected;
  };
  // In the first case the session mixes both sorts: 2 due words plus 3 new ones give 5, and the
  // due ones decide the kind.
  const Case cases[] = {
      {"due wins over new words",
       true,
       {"d1", "d2"},
       0,
       {"n1", "n2", "n3"},
       "A1",
       {.kind = Kind::due, .count = 5, .completed = 0, .total = 5}},
      {"only new words",
       false,
       {},
       0,
       {"n1", "n2"},
       "A1",
       {.kind = Kind::fresh, .count = 2, .completed = 0, .total = 2}},
      {"allowance used up", false, {}, 5, {"n1", "n2"}, "A1", {.kind = Kind::practice}},
      {"nothing at this level", false, {}, 0, {"n1", "n2"}, "B2", {.kind = Kind::chooseLevel}},
  };
  for (const Case& c : cases) {
    AppState state;
    state.settings.level = c.level;
    std::vector<Word> content;
    for (const char* id : c.due) {
      state.progress[id] = {.dueAt = now - 60};
      content.push_back(testing::word(id));
    }
    for (std::int64_t i = 0; i < c.newToday; ++i) {
      const std::string id = "taken" + std::to_string(i);
      state.reviews.push_back({.id = "S0:" + id, .wordID = id, .at = now - 600, .wasNew = true});
      // Due in an hour, so a taken word is neither unseen nor due and can't add to the count.
      state.progress[id] = {.dueAt = now + 3600};
      content.push_back(testing::word(id));
    }
    for (const char* id : c.fresh) content.push_back(testing::word(id));
    if (c.completedSession) state.session = StudySession{.id = "S", .wordIDs = {"x"}, .cursor = 1};
    const auto before = json::encode(state);

    EXPECT_EQ(NextStudyAction::make(state, content, now, hanoi()), c.expected) << c.name;
    EXPECT_EQ(json::encode(state), before) << c.name << ": the state changed";
  }
}

TEST(DailyLearningActivityTest, CountsDistinctEntriesOfTodayUpToNow) {
  AppState state;
  // All these reviews share one word ID, so only the review ID can tell them apart.
  const auto review = [&](const char* id, Instant when) {
    state.reviews.push_back({.id = id, .wordID = "w", .at = when});
  };
  // Local midnight belongs to today, as does a review at exactly now; together with S:b they make
  // the 3 expected below.
  review("S:a", at("2026-12-15T00:00:00+07:00"));
  review("S:b", now - 60);
  review("S:c", now);
  review("S:c", now - 30);  // the same review twice counts once
  review("S:y", at("2026-12-14T23:59:00+07:00"));
  review("S:z", now + 3600);
  // A appears twice and counts once, and B is a day old, which leaves one recording.
  state.attempts.resize(3);
  state.attempts[0].id = "A";
  state.attempts[0].createdAt = now - 10;
  state.attempts[1].id = "A";
  state.attempts[1].createdAt = now - 5;
  state.attempts[2].id = "B";
  state.attempts[2].createdAt = now - 86'400;
  // Falls within today, yet the expected 3 leaves it out: song reviews are not part of this count.
  state.songLearning.reviews.push_back({.id = "R:s1:i1", .wordID = "s1:i1", .at = now});

  EXPECT_EQ(DailyLearningActivity::make(state, now, hanoi()),
            (DailyLearningActivity{.reviews = 3, .recordings = 1}));
  EXPECT_EQ(DailyLearningActivity::make(AppState{}, now, hanoi()), DailyLearningActivity{});
}

}  // namespace
}  // namespace lc
