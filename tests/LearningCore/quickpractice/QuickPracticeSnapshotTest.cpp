/*
 * Covers the rules by which a snapshot picks, orders, validates and compares its cards. CardOrder
 * sorts relative to a given instant, and eligibleCards() is expected in that same order after new
 * words have been cut to what is left of the daily goal. That remainder depends on the recent new
 * reviews and on the calendar passed in. The validation and comparison tests use tables of small
 * changes applied to a good snapshot, so each row isolates one rule.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/quickpractice/CardOrder.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "QuickPracticeFixtures.h"

namespace lc {
namespace {

using ::testing::ElementsAre;
using testing::idsOf;
using testing::insightCard;
using testing::newReview;
using testing::snapshotWith;
using testing::wordCard;

// A fixed instant keeps the tests independent of the clock; card and review times are set relative
// to it.
const Instant now{820000000};

// Cards due at or before now come first, oldest first, then cards without a due date, then future
// ones by date. "due-at-now" shows that the boundary belongs to the due group.
TEST(CardOrderTest, DueThenNewThenFutureWithTiesById) {
  std::vector<WidgetStudyCard> cards = {
      wordCard("future-late", now + 7200.0),
      wordCard("new-b"),
      wordCard("due-recent", now - 10.0),
      insightCard("x", now + 60.0),
      wordCard("due-at-now", now),
      wordCard("new-a"),
      wordCard("due-old", now - 86400.0),
      insightCard("new"),
      wordCard("due-recent-twin", now - 10.0),
  };
  // std::sort does not keep the order of equal elements, so the tie on id is what makes the result
  // repeatable. It compares the full id, which is why "insight:new" comes before "word:new-a".
  std::sort(cards.begin(), cards.end(), CardOrder{now});
  EXPECT_THAT(idsOf(cards), ElementsAre("word:due-old", "word:due-recent", "word:due-recent-twin",
                                        "word:due-at-now", "insight:new", "word:new-a",
                                        "word:new-b", "insight:x", "word:future-late"));
}

TEST(CardOrderTest, IdsCompareByCodePoint) {
  // Byte-wise UTF-8 order is code point order: "Z" < "a" < "é" < "ờ".
  std::vector<WidgetStudyCard> cards = {wordCard("ờ"), wordCard("é"), wordCard("a"), wordCard("Z")};
  std::sort(cards.begin(), cards.end(), CardOrder{now});
  EXPECT_THAT(idsOf(cards), ElementsAre("word:Z", "word:a", "word:é", "word:ờ"));
}

TEST(EligibleCardsTest, KeepsDueCardsInsightsAndNewWordsUpToTheAllowance) {
  const Calendar utc = Calendar::utc();
  std::vector<WidgetStudyCard> cards;
  // Counting down adds the new words in reverse, so the expected a to g can come from sorting
  // alone and not from the input order.
  for (char c = 'l'; c >= 'a'; --c) cards.push_back(wordCard(std::string(1, c)));  // 12 new
  cards.push_back(wordCard("due", now));
  cards.push_back(wordCard("later", now + 1.0));
  cards.push_back(insightCard("i1"));
  // Three new words are already taken from a goal of 10, which leaves 7 of the 12: a to g.
  std::vector<ReviewEvent> taken = {newReview("x1", now - 60.0), newReview("x2", now - 60.0),
                                    newReview("x3", now - 60.0)};

  const QuickPracticeSnapshot snapshot = snapshotWith(cards, 10, taken);
  // Due cards and insights do not use up the allowance, and "later" is missing because it falls
  // due one second after now.
  EXPECT_THAT(idsOf(snapshot.eligibleCards(now, utc)),
              ElementsAre("word:due", "insight:i1", "word:a", "word:b", "word:c", "word:d",
                          "word:e", "word:f", "word:g"));
}

TEST(EligibleCardsTest, SpentGoalStillAllowsDueCardsAndInsights) {
  const Calendar utc = Calendar::utc();
  const std::vector<WidgetStudyCard> cards = {wordCard("new"), insightCard("i"),
                                              wordCard("due", now - 5.0)};
  // With a goal of 5, taking 5 leaves nothing and taking 7 would leave -2; both must behave as an
  // allowance of zero.
  for (int taken : {5, 7}) {
    std::vector<ReviewEvent> reviews;
    for (int i = 0; i < taken; ++i) reviews.push_back(newReview("w" + std::to_string(i), now));
    const QuickPracticeSnapshot snapshot = snapshotWith(cards, 5, reviews);
    EXPECT_THAT(idsOf(snapshot.eligibleCards(now, utc)), ElementsAre("word:due", "insight:i"))
        << taken;
  }
}

// The allowance follows the widget's calendar: at 00:30 in Ho Chi Minh City
// the words taken up at 22:00 the evening before still count, but not those
// of two days ago.
TEST(EligibleCardsTest, AllowanceUsesRollingWindowAcrossMidnight) {
  const Calendar saigon = Calendar::named("Asia/Ho_Chi_Minh");
  const Instant evening = *parseIso8601("2026-12-14T22:00:00+07:00");
  const Instant afterMidnight = *parseIso8601("2026-12-15T00:30:00+07:00");
  std::vector<ReviewEvent> reviews;
  // Four words at 22:00 against a goal of 5 leave room for one at 00:30, so only n0 of the three
  // candidates is offered. Counting the new calendar day alone would give all three.
  for (int i = 0; i < 4; ++i) reviews.push_back(newReview("e" + std::to_string(i), evening));
  std::vector<WidgetStudyCard> cards;
  for (int i = 0; i < 3; ++i) cards.push_back(wordCard("n" + std::to_string(i)));

  const QuickPracticeSnapshot snapshot = snapshotWith(cards, 5, reviews);
  EXPECT_THAT(idsOf(snapshot.eligibleCards(afterMidnight, saigon)), ElementsAre("word:n0"));
  // A day later the evening is out of both windows: the full goal is back.
  EXPECT_EQ(snapshot.eligibleCards(afterMidnight + 86400.0, saigon).size(), 3u);
}

TEST(EligibleCardsTest, EmptySnapshotStillCountsDueDates) {
  QuickPracticeSnapshot snapshot = snapshotWith({});
  // Due dates are counted apart from the cards, without removing duplicates and with now included:
  // two at now - 1 and one at now make 3.
  snapshot.dueDates = {now - 1.0, now, now + 1.0, now - 1.0};
  EXPECT_TRUE(snapshot.eligibleCards(now, Calendar::utc()).empty());
  EXPECT_EQ(snapshot.dueCount(now), 3);
  EXPECT_EQ(snapshot.dueCount(now - 2.0), 0);
}

TEST(ValidatedTest, ChecksEachRule) {
  using Change = std::function<void(QuickPracticeSnapshot&)>;
  struct Case {
    const char* name;
    Change change;
    bool valid;
  };
  // The ids are all different, so the list of 201 can only fail on its size and not on the
  // duplicate rule.
  const auto cards = [](std::size_t count) {
    std::vector<WidgetStudyCard> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(wordCard(std::to_string(i)));
    return list;
  };
  // The limits are tested from both sides: 200 cards pass and 201 fail. Text is checked for being
  // empty, not for being blank, so a term of one space passes, and subtitle may even be empty.
  const Case cases[] = {
      {"as built", [](QuickPracticeSnapshot&) {}, true},
      {"schema 2", [](QuickPracticeSnapshot& s) { s.schemaVersion = 2; }, false},
      {"empty revision", [](QuickPracticeSnapshot& s) { s.revision.clear(); }, false},
      {"200 cards", [&](QuickPracticeSnapshot& s) { s.cards = cards(200); }, true},
      {"201 cards", [&](QuickPracticeSnapshot& s) { s.cards = cards(201); }, false},
      {"duplicate id", [](QuickPracticeSnapshot& s) { s.cards.push_back(s.cards.front()); }, false},
      {"goal 5", [](QuickPracticeSnapshot& s) { s.dailyGoal = 5; }, true},
      {"goal 15", [](QuickPracticeSnapshot& s) { s.dailyGoal = 15; }, true},
      {"goal 20", [](QuickPracticeSnapshot& s) { s.dailyGoal = 20; }, false},
      {"goal 0", [](QuickPracticeSnapshot& s) { s.dailyGoal = 0; }, false},
      {"empty id", [](QuickPracticeSnapshot& s) { s.cards[1].id.clear(); }, false},
      {"empty term", [](QuickPracticeSnapshot& s) { s.cards[1].term.clear(); }, false},
      {"empty meaning", [](QuickPracticeSnapshot& s) { s.cards[1].meaningVi.clear(); }, false},
      {"blank term", [](QuickPracticeSnapshot& s) { s.cards[1].term = " "; }, true},
      {"empty subtitle", [](QuickPracticeSnapshot& s) { s.cards[1].subtitle.clear(); }, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a newly built snapshot, so a change cannot leak into the next one.
    // Index 1, which several cases edit, is the insight card.
    QuickPracticeSnapshot snapshot = snapshotWith({wordCard("a"), insightCard("b")});
    c.change(snapshot);
    if (c.valid) {
      // Comparing addresses shows that validated() on an lvalue returns the same object and not a
      // copy.
      EXPECT_EQ(&snapshot.validated(), &snapshot) << c.name;
    } else {
      // Catching by hand allows a check of which error was thrown; EXPECT_THROW would compare the
      // type alone.
      try {
        (void)snapshot.validated();
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const LearningError& error) {
        EXPECT_EQ(error, LearningError(LearningError::invalidState)) << c.name;
      }
    }
  }
}

TEST(ValidatedTest, MovedSnapshotComesBackUnchanged) {
  QuickPracticeSnapshot snapshot = snapshotWith({wordCard("a")});
  // The copy has to be taken before the move, since the source can no longer be relied on
  // afterwards.
  const QuickPracticeSnapshot copy = snapshot;
  EXPECT_EQ(std::move(snapshot).validated(), copy);
}

// Content means the cards in order, the due dates as an unordered collection, the goal, and the
// id, word, time and wasNew flag of the reviews. Revision, update time, schema version, rating and
// wasDue are left out of the comparison.
TEST(HasSameContentTest, IgnoresIdentityStampsAndRatings) {
  QuickPracticeSnapshot base =
      snapshotWith({wordCard("a", now), insightCard("b")}, 10, {newReview("a", now - 100.0)});
  // The repeated date is deliberate: reversing the list must not matter, but the number of repeats
  // must.
  base.dueDates = {now, now - 5.0, now - 5.0};

  using Change = std::function<void(QuickPracticeSnapshot&)>;
  struct Case {
    const char* name;
    Change change;
    bool same;
  };
  const Case cases[] = {
      {"revision", [](QuickPracticeSnapshot& s) { s.revision = makeUuidString(); }, true},
      {"updatedAt", [](QuickPracticeSnapshot& s) { s.updatedAt = now + 3.0; }, true},
      {"schemaVersion", [](QuickPracticeSnapshot& s) { s.schemaVersion = 2; }, true},
      {"dueDates order",
       [](QuickPracticeSnapshot& s) { std::reverse(s.dueDates.begin(), s.dueDates.end()); }, true},
      {"rating", [](QuickPracticeSnapshot& s) { s.recentNewReviews[0].rating = Rating::again; },
       true},
      {"wasDue", [](QuickPracticeSnapshot& s) { s.recentNewReviews[0].wasDue = false; }, true},
      {"cards swapped", [](QuickPracticeSnapshot& s) { std::swap(s.cards[0], s.cards[1]); }, false},
      {"card dueAt", [](QuickPracticeSnapshot& s) { s.cards[1].dueAt = now; }, false},
      {"card subtitle", [](QuickPracticeSnapshot& s) { s.cards[0].subtitle = "x"; }, false},
      {"duplicate due date dropped",
       [](QuickPracticeSnapshot& s) {
         // The same two distinct dates remain, yet a comparison as sets would wrongly call this
         // equal.
         s.dueDates = {now, now - 5.0};
       },
       false},
      {"due date moved",
       [](QuickPracticeSnapshot& s) {
         // The count is still three here, so comparing sizes is not enough to notice the change.
         s.dueDates = {now, now - 5.0, now - 4.0};
       },
       false},
      {"goal", [](QuickPracticeSnapshot& s) { s.dailyGoal = 15; }, false},
      {"review at", [](QuickPracticeSnapshot& s) { s.recentNewReviews[0].at = now; }, false},
      {"review id", [](QuickPracticeSnapshot& s) { s.recentNewReviews[0].id = "T:a"; }, false},
      {"review word", [](QuickPracticeSnapshot& s) { s.recentNewReviews[0].wordID = "b"; }, false},
      {"review wasNew", [](QuickPracticeSnapshot& s) { s.recentNewReviews[0].wasNew = false; },
       false},
      {"review added",
       [](QuickPracticeSnapshot& s) { s.recentNewReviews.push_back(newReview("c", now)); }, false},
  };
  for (const Case& c : cases) {
    QuickPracticeSnapshot other = base;
    c.change(other);
    // The comparison is made both ways round because the result must not depend on which snapshot
    // is asked.
    EXPECT_EQ(base.hasSameContent(other), c.same) << c.name;
    EXPECT_EQ(other.hasSameContent(base), c.same) << c.name;
  }
}

TEST(QuickPracticeSnapshotTest, DefaultRevisionIsAFreshUpperCaseUuid) {
  const QuickPracticeSnapshot a;
  const QuickPracticeSnapshot b;
  EXPECT_EQ(a.schemaVersion, 1);
  // Two default snapshots must differ, so the revision is generated per object and not shared.
  EXPECT_NE(a.revision, b.revision);
  ASSERT_EQ(a.revision.size(), 36u);
  EXPECT_TRUE(Uuid::parse(a.revision).has_value());
  // Parsing and printing again gives the canonical text; equality therefore shows that the
  // revision was already in that form, letter case included.
  EXPECT_EQ(a.revision, Uuid::parse(a.revision)->string());  // upper case
}

}  // namespace
}  // namespace lc
