/*
 * Follows a song insight from being saved, through spaced review, to its JSON form. Saved
 * insights, progress and reviews are tied together by an ID joining song and insight, such as
 * "s1:i1", and an insight has to be saved before it can be rated. Refused calls return false and
 * leave the stored state as it was, which the tests check through list sizes or the encoded JSON.
 */
#include <gtest/gtest.h>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/songs/SongLearningState.h"
#include "LearningCore/songs/detail/SongLearningStateJson.h"
#include "StudyFixtures.h"

namespace lc {
namespace {

using testing::at;
using testing::hanoi;

constexpr double day = 86'400;

// Every song made here has the same insight IDs, so only the song's ID keeps their saved copies
// apart. The second insight alone has a note, which the comparison and JSON tests rely on.
Song song(const char* id, const char* title) {
  Song s;
  s.id = id;
  s.title = title;
  s.artist = "Artist";
  s.insights = {{.id = "i1", .cueID = "c1", .term = "let go", .meaningVi = "buông bỏ"},
                {.id = "i2",
                 .cueID = "c2",
                 .term = "hold on",
                 .meaningVi = "giữ lấy",
                 .noteVi = "thành ngữ"}};
  return s;
}

TEST(SongLearningStateTest, SavesACopyOnceUnderSongAndInsightIds) {
  SongLearningState state;
  const Song s1 = song("s1", "First");
  EXPECT_TRUE(state.save(s1.insights[0], s1));
  EXPECT_FALSE(state.save(s1.insights[0], s1));
  ASSERT_EQ(state.savedInsights.size(), 1u);
  EXPECT_EQ(state.savedInsights[0],
            (SavedSongInsight{.id = "s1:i1", .songTitle = "First", .insight = s1.insights[0]}));

  // Uses the insight that hasn't been saved yet, so the refusal can't be put down to a duplicate.
  SongInsight changed = s1.insights[1];
  changed.meaningVi = "khác";
  EXPECT_FALSE(state.save(changed, s1)) << "not the catalog's insight";
  SongInsight withoutNote = s1.insights[1];
  withoutNote.noteVi = std::nullopt;
  EXPECT_FALSE(state.save(withoutNote, s1));

  const Song s2 = song("s2", "Second");
  EXPECT_TRUE(state.save(s2.insights[0], s2));
  EXPECT_EQ(state.savedInsights.back().id, "s2:i1");
  EXPECT_EQ(state.savedInsights.size(), 2u);
}

TEST(SongLearningStateTest, RatesSavedInsightsOncePerReviewAndOnlyWhenDue) {
  SongLearningState state;
  const Song s1 = song("s1", "First");
  ASSERT_TRUE(state.save(s1.insights[0], s1));
  const Instant t = at("2026-12-15T09:00:00+07:00");

  // An unsaved insight is refused without using up the review ID: R1 is accepted on the next call.
  EXPECT_FALSE(state.rate("s1:i9", Rating::remembered, "R1", t, hanoi()));
  EXPECT_TRUE(state.progress.empty() && state.reviews.empty());

  EXPECT_TRUE(state.rate("s1:i1", Rating::remembered, "R1", t, hanoi()));
  // A first "remembered" moves the stage from 0 to 1 and sets the next review one day on.
  EXPECT_EQ(state.progress.at("s1:i1"),
            (WordProgress{.dueAt = t + day, .stage = 1, .streak = 1, .lastSuccess = t}));
  EXPECT_EQ(state.reviews.back(), (ReviewEvent{.id = "R1:s1:i1",
                                               .wordID = "s1:i1",
                                               .at = t,
                                               .rating = Rating::remembered,
                                               .wasNew = true,
                                               .wasDue = false}));

  const std::string before = json::encode(state);
  // By t + 2 days the insight is due again, so the repeated review ID is the only ground for
  // refusing.
  EXPECT_FALSE(state.rate("s1:i1", Rating::again, "R1", t + 2 * day, hanoi())) << "same review";
  EXPECT_FALSE(state.rate("s1:i1", Rating::again, "R2", t + day - 1, hanoi())) << "not yet due";
  EXPECT_EQ(json::encode(state), before);

  // Due exactly at its instant, one second after the refused try. R2 works again because the
  // refusal recorded nothing.
  EXPECT_TRUE(state.rate("s1:i1", Rating::again, "R2", t + day, hanoi()));
  // "Again" brings the insight back after 600 seconds and clears the stage, the streak and the
  // last success.
  EXPECT_EQ(state.progress.at("s1:i1"), (WordProgress{.dueAt = t + day + 600, .stage = 0}));
  EXPECT_FALSE(state.reviews.back().wasNew);
  EXPECT_TRUE(state.reviews.back().wasDue);
  EXPECT_TRUE(state.rate("s1:i1", Rating::remembered, "R3", t + day + 600, hanoi()));
  EXPECT_EQ(state.reviews.size(), 3u);
}

TEST(SongLearningStateTest, JsonFormKeepsKeyOrderAndRequiresEveryKey) {
  SongLearningState state;
  const Song s1 = song("s1", "First");
  state.save(s1.insights[1], s1);
  state.localMediaFiles["s1"] = "media/s1.mp3";
  // "Hard" on a new insight adds a day but no progress: 1000 + 86400 gives the 87400 below, with
  // stage and streak at 0. With no success yet, lastSuccess is left out of the JSON.
  state.rate("s1:i2", Rating::hard, "R", Instant{1000}, hanoi());
  const std::string encoded = json::encode(state);
  EXPECT_EQ(encoded,
            R"({"savedInsights":[{"id":"s1:i2","songTitle":"First","insight":{"id":"i2",)"
            R"("cueID":"c2","term":"hold on","meaningVi":"giữ lấy","noteVi":"thành ngữ"}}],)"
            R"("localMediaFiles":{"s1":"media/s1.mp3"},)"
            R"("progress":{"s1:i2":{"dueAt":87400,"stage":0,"streak":0}},)"
            R"("reviews":[{"id":"R:s1:i2","wordID":"s1:i2","at":1000,"rating":"hard",)"
            R"("wasNew":true,"wasDue":false}]})");
  const SongLearningState back = json::decode<SongLearningState>(encoded);
  EXPECT_EQ(json::encode(back), encoded);
  // Only localMediaFiles is absent; a missing key is an error, not an empty map.
  EXPECT_THROW(static_cast<void>(json::decode<SongLearningState>(
                   R"({"savedInsights":[],"progress":{},"reviews":[]})")),
               json::DecodingError);
}

}  // namespace
}  // namespace lc
