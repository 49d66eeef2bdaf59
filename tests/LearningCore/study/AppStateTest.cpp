/*
 * Exercises the study state: recording reviews, building sessions, editing attempts and the stored
 * JSON form. A review is logged under an id made of session and word, updates the word's schedule
 * if the word was new or due, and moves the session's cursor if that word was the current one.
 * Starting a session reads the same log and progress to list due words first, followed by as many
 * new words as the allowance leaves. The tests pass in each instant themselves, so the expected
 * schedules do not depend on the machine's clock.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/scheduling/Scheduler.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "StudyFixtures.h"

namespace lc {
namespace {

using testing::at;
using testing::hanoi;
using testing::words;

// Adding a number to an Instant moves it by seconds, so this is a shift of 24 hours.
constexpr double day = 86'400;

TEST(AppStateTest, ANewStateIsEmptyWithDefaultSettings) {
  const AppState state;
  EXPECT_EQ(state.schemaVersion, 1);
  EXPECT_EQ(state.settings, StudySettings{});
  EXPECT_TRUE(state.bookmarks.empty() && state.phraseBookmarks.empty());
  EXPECT_TRUE(state.progress.empty() && state.reviews.empty() && state.attempts.empty());
  EXPECT_FALSE(state.session);
  EXPECT_TRUE(state.songLearning.savedInsights.empty() && state.songLearning.reviews.empty());
}

TEST(AppStateTest, FirstReviewLogsANewDueEventAndSchedulesTheWord) {
  AppState state;
  const Instant now = at("2026-12-15T09:00:00+07:00");
  EXPECT_TRUE(state.review("w1", Rating::remembered, "S1", now, hanoi()));
  ASSERT_EQ(state.reviews.size(), 1u);
  // A word without a progress entry counts as both new and due, so both flags are true.
  EXPECT_EQ(state.reviews[0], (ReviewEvent{.id = "S1:w1",
                                           .wordID = "w1",
                                           .at = now,
                                           .rating = Rating::remembered,
                                           .wasNew = true,
                                           .wasDue = true}));
  // The expected value comes from the scheduler itself, so this pins that a first review is rated
  // with no earlier progress, not what the schedule looks like.
  EXPECT_EQ(state.progress.at("w1"),
            Scheduler::rate(std::nullopt, Rating::remembered, now, hanoi()));
}

TEST(AppStateTest, ADuplicateReviewChangesNothingButAnotherSessionRecordsAgain) {
  AppState state;
  state.session = StudySession{.id = "S1", .wordIDs = {"w1", "w2"}, .cursor = 0};
  const Instant now = at("2026-12-15T09:00:00+07:00");
  ASSERT_TRUE(state.review("w1", Rating::again, "S1", now, hanoi()));
  // The whole state is kept as text, so a change to any stored part by the refused review would
  // show.
  const std::string before = json::encode(state);

  // Session and word give the id S1:w1 again, so the review is dropped although its rating and
  // time differ.
  EXPECT_FALSE(state.review("w1", Rating::remembered, "S1", now + 700, hanoi()));
  EXPECT_EQ(json::encode(state), before);

  // S2:w1 is a new id, so the review is logged. 700 seconds after the rating again the word is due
  // once more.
  EXPECT_TRUE(state.review("w1", Rating::remembered, "S2", now + 700, hanoi()));
  EXPECT_EQ(state.reviews.size(), 2u);
  EXPECT_EQ(state.reviews[1].id, "S2:w1");
  EXPECT_FALSE(state.reviews[1].wasNew);
  EXPECT_TRUE(state.reviews[1].wasDue);
  // The 1 comes from the first review, made under S1.
  EXPECT_EQ(state.session->cursor, 1) << "a review under another session never moves the cursor";
}

TEST(AppStateTest, AnEarlyReviewIsLoggedButLeavesTheScheduleAlone) {
  AppState state;
  const Instant now = at("2026-12-15T09:00:00+07:00");
  // The word is due in a day, so a review now is early. Even the rating again must not touch stage
  // 2 or the streak; the call still returns true because the event is logged.
  const WordProgress tomorrow{
      .dueAt = now + day, .stage = 2, .streak = 1, .lastSuccess = now - day};
  state.progress["w1"] = tomorrow;
  EXPECT_TRUE(state.review("w1", Rating::again, "S1", now, hanoi()));
  EXPECT_EQ(state.progress.at("w1"), tomorrow);
  ASSERT_EQ(state.reviews.size(), 1u);
  EXPECT_FALSE(state.reviews[0].wasNew);
  EXPECT_FALSE(state.reviews[0].wasDue);
}

TEST(AppStateTest, OnlyTheCurrentWordOfTheCurrentSessionMovesTheCursor) {
  AppState state;
  // The reviews come in the order w2, w1, w3. Only the one for w1 finds the cursor on its own
  // word, so the cursor goes from 0 to 1 and stays there.
  state.session = StudySession{.id = "S1", .wordIDs = {"w1", "w2", "w3"}, .cursor = 0};
  const Instant now = at("2026-12-15T09:00:00+07:00");
  EXPECT_TRUE(state.review("w2", Rating::remembered, "S1", now, hanoi()));
  EXPECT_EQ(state.session->cursor, 0) << "out of order";
  EXPECT_TRUE(state.review("w1", Rating::remembered, "S1", now, hanoi()));
  EXPECT_EQ(state.session->cursor, 1);
  EXPECT_TRUE(state.review("w3", Rating::remembered, "S1", now, hanoi()));
  EXPECT_EQ(state.session->cursor, 1) << "w2 was reviewed already but the cursor waits for it";

  // A completed session and a corrupt negative cursor are left alone.
  state.session = StudySession{.id = "S2", .wordIDs = {"w1"}, .cursor = 1};
  EXPECT_TRUE(state.review("w1", Rating::remembered, "S2", now, hanoi()));
  EXPECT_EQ(state.session->cursor, 1);
  // A cursor of -1 must not be used as an index into wordIDs; the review itself is still recorded.
  state.session = StudySession{.id = "S3", .wordIDs = {"w1"}, .cursor = -1};
  EXPECT_TRUE(state.review("w1", Rating::remembered, "S3", now, hanoi()));
  EXPECT_EQ(state.session->cursor, -1);
}

TEST(AppStateTest, SessionHoldsDueWordsEarliestFirstThenTheNewWordAllowance) {
  AppState state;
  const Instant now = at("2026-12-15T09:00:00+07:00");
  // Two new words already taken up today: 3 of the daily 5 remain.
  state.reviews = {
      {.id = "old:n1", .wordID = "n1", .at = now - 3600, .rating = Rating::again, .wasNew = true},
      {.id = "old:n2", .wordID = "n2", .at = now - 3600, .rating = Rating::again, .wasNew = true},
  };
  // Having an entry here makes a word no longer new, so n1 and n2, which are not yet due, are not
  // offered at all.
  state.progress = {
      {"n1", {.dueAt = now + 600}},     // not yet due
      {"n2", {.dueAt = now + 600}},     // not yet due
      {"d3", {.dueAt = now - 10}},      // due, latest
      {"d2", {.dueAt = now - 100}},     // due, tie with d1: id order
      {"d1", {.dueAt = now - 100}},     //
      {"b2due", {.dueAt = now - 5}},    // another level, but due
      {"gone", {.dueAt = now - 1000}},  // not in the content
  };
  // "gone" is missing from this list, so it stays out of the session although it is the most
  // overdue.
  std::vector<Word> content = words({"n1", "n2", "d1", "d2", "d3", "f1", "f2", "f3", "f4"});
  content.push_back(testing::word("b2due", "B2"));
  content.push_back(testing::word("b2new", "B2"));

  state.startSession(content, now, hanoi());
  ASSERT_TRUE(state.session);
  // The due words follow dueAt: d1 and d2 tie at now - 100 and are ordered by id, then come d3 at
  // -10 and b2due at -5. The allowance of 5 less the 2 already taken up leaves 3 places for f1, f2
  // and f3.
  EXPECT_EQ(state.session->wordIDs,
            (std::vector<std::string>{"d1", "d2", "d3", "b2due", "f1", "f2", "f3"}));
  EXPECT_EQ(state.session->cursor, 0);
  EXPECT_TRUE(Uuid::parse(state.session->id));
  // 36 characters are the 32 hex digits and 4 hyphens of the usual UUID text.
  EXPECT_EQ(state.session->id.size(), 36u);
}

TEST(AppStateTest, SessionInProgressIsKeptAndACompletedOneReplaced) {
  AppState state;
  const Instant now = at("2026-12-15T09:00:00+07:00");
  const std::vector<Word> content = words({"a", "b"});
  // Cursor 2 of 3 words leaves one to do, so the session is kept even though none of its words is
  // in the content.
  const StudySession inProgress{.id = "S1", .wordIDs = {"x", "y", "z"}, .cursor = 2};
  state.session = inProgress;
  state.startSession(content, now, hanoi());
  EXPECT_EQ(state.session, inProgress);

  // A cursor equal to the word count means completed, which lets the next start replace the
  // session.
  state.session->cursor = 3;
  state.startSession(content, now, hanoi());
  EXPECT_NE(state.session->id, "S1");
  EXPECT_EQ(state.session->wordIDs, (std::vector<std::string>{"a", "b"}));

  // Nothing to study still sets a session, completed at once.
  state.settings.level = "B2";
  // Completes the two-word session first; otherwise startSession() would keep it and the new level
  // would have no effect.
  state.session->cursor = 2;
  state.startSession(content, now, hanoi());
  EXPECT_TRUE(state.session->wordIDs.empty());
  EXPECT_TRUE(state.session->completed());
}

TEST(AppStateTest, NewWordsTakenUpLateYesterdayStillUseUpTheAllowanceAfterMidnight) {
  AppState state;
  const std::vector<Word> content = words({"a", "b", "c", "d", "e", "f", "g"});
  Instant when = at("2026-12-15T22:00:00+07:00");
  // Five first reviews, ten minutes apart from 22:00 to 22:40, use up the allowance of 5.
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    state.review(id, Rating::again, "S0", when, hanoi());
    when = when + 600;
  }
  // Push their next reviews past the test instant, so only new words matter.
  for (auto& [id, record] : state.progress) record.dueAt = at("2026-12-20T00:00:00+07:00");

  // The calendar day has changed, but the oldest of the five reviews is only two and a half hours
  // old. newCount() still gives 5, so midnight does not reset the allowance.
  state.startSession(content, at("2026-12-16T00:30:00+07:00"), hanoi());
  EXPECT_TRUE(state.session->wordIDs.empty());
  EXPECT_EQ(state.newCount(at("2026-12-16T00:30:00+07:00"), hanoi()), 5);

  // By now the latest of the five is 24 hours and 50 minutes old and the allowance is free again.
  // The empty session from above counts as completed, so it is replaced.
  state.startSession(content, at("2026-12-16T23:30:00+07:00"), hanoi());
  EXPECT_EQ(state.session->wordIDs, (std::vector<std::string>{"f", "g"}));
}

TEST(AppStateTest, UpdateAttemptEditsOnlyTheFirstMatch) {
  AppState state;
  state.attempts.resize(3);
  // The last two attempts share the id B, so the test can tell the first match from a later one.
  state.attempts[0].id = "A";
  state.attempts[1].id = "B";
  state.attempts[2].id = "B";
  const auto markDone = [](SpeakingAttempt& attempt) { attempt.status = "completed"; };
  // Without a match the callback must not run, which the loop below confirms by the statuses that
  // are still empty.
  EXPECT_FALSE(state.updateAttempt("C", markDone));
  for (const SpeakingAttempt& attempt : state.attempts) EXPECT_EQ(attempt.status, "");
  EXPECT_TRUE(state.updateAttempt("B", markDone));
  EXPECT_EQ(state.attempts[0].status, "");
  EXPECT_EQ(state.attempts[1].status, "completed");
  EXPECT_EQ(state.attempts[2].status, "");
}

TEST(AppStateTest, JsonFormWritesKeysInOrderAndDefaultsOptionalOnes) {
  AppState state;
  // Given as w2, w1 and encoded as w1, w2: the stored form lists bookmarks in sorted order.
  state.bookmarks = {"w2", "w1"};
  state.progress["w1"] = {
      .dueAt = Instant{100}, .stage = 1, .streak = 1, .lastSuccess = Instant{50}};
  const std::string encoded = json::encode(state);
  // An absent session gives no key, while empty lists and objects are written out.
  EXPECT_EQ(encoded, R"({"schemaVersion":1,"settings":)" + json::encode(state.settings) +
                         R"(,"bookmarks":["w1","w2"],"phraseBookmarks":[],)"
                         R"("progress":{"w1":{"dueAt":100,"stage":1,"streak":1,"lastSuccess":50}},)"
                         R"("reviews":[],"attempts":[],"songLearning":{"savedInsights":[],)"
                         R"("localMediaFiles":{},"progress":{},"reviews":[]}})");

  // The keys are reordered, phraseBookmarks and session are null and songLearning is absent. Each
  // of the three falls back to its default, so the result encodes like a new state.
  const std::string minimal =
      R"({"reviews":[],"attempts":[],"progress":{},"bookmarks":[],)"
      R"("phraseBookmarks":null,"session":null,"schemaVersion":1,"settings":)" +
      json::encode(StudySettings{}) + "}";
  const AppState read = json::decode<AppState>(minimal);
  EXPECT_EQ(json::encode(read), json::encode(AppState{}));

  for (const char* required :
       {"schemaVersion", "settings", "bookmarks", "progress", "reviews", "attempts"}) {
    std::string broken = minimal;
    const std::string quoted = std::string("\"") + required + "\"";
    // Renaming the key keeps the document well formed, so the error comes from the missing key and
    // not from the syntax. The quotes are part of the search, so a longer key that contains the
    // name is not hit.
    broken.replace(broken.find(quoted), quoted.size(), "\"unknown\"");
    EXPECT_THROW(static_cast<void>(json::decode<AppState>(broken)), json::DecodingError)
        << required;
  }
}

TEST(StudySessionTest, CurrentIndexOnlyWhileTheCursorPointsAtAWord) {
  struct Case {
    std::int64_t cursor;
    std::size_t words;
    std::optional<std::size_t> index;
    bool completed;
  };
  // A negative cursor has no current word but is not completed either. From the word count upwards
  // the session is completed, as with 3 and 7 of 3, and with 0 of 0 from the start.
  const Case cases[] = {
      {-2, 3, std::nullopt, false}, {0, 3, 0, false},           {2, 3, 2, false},
      {3, 3, std::nullopt, true},   {7, 3, std::nullopt, true}, {0, 0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const StudySession session{
        .id = "S", .wordIDs = std::vector<std::string>(c.words, "w"), .cursor = c.cursor};
    EXPECT_EQ(session.currentIndex(), c.index) << c.cursor << " of " << c.words;
    EXPECT_EQ(session.completed(), c.completed) << c.cursor << " of " << c.words;
    // The count is compared in the cursor's signed type; in an unsigned comparison a cursor of -2
    // would look huge and pass for completed.
    EXPECT_EQ(session.wordCount(), static_cast<std::int64_t>(c.words));
  }
}

}  // namespace
}  // namespace lc
