/*
 * Checks the state behind a practice widget: which snapshot revision and card it belongs to, and
 * whether the answer is revealed. Tests read it through card and isRevealed and change it through
 * apply, using the fixture's snapshot. A tap carries the revision and card id its button was drawn
 * with, and is refused without any change when they do not match what is shown now. Eligible cards
 * depend on the snapshot, the instant and the calendar, so the shown card can change while the
 * stored interaction stays the same.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "QuickPracticeFixtures.h"

namespace lc {
namespace {

using testing::insightCard;
using testing::newReview;
using testing::snapshotWith;
using testing::wordCard;

const Instant now{820000000};

// GoogleTest creates a new fixture object for each test, so a test may replace or edit the
// snapshot without affecting the others.
class QuickPracticeInteractionTest : public ::testing::Test {
 protected:
  // Eligible at `now`, in card order: word:a (due), insight:b, word:c (new).
  QuickPracticeSnapshot snapshot =
      snapshotWith({wordCard("c"), insightCard("b"), wordCard("a", now - 60.0)});
  const Calendar utc = Calendar::utc();

  // Gives the id of the card on screen, which may differ from the stored cardID when that one is
  // stale. Empty when no card is eligible.
  std::optional<std::string> shownID(const QuickPracticeInteraction& interaction) const {
    const auto card = interaction.card(snapshot, now, utc);
    if (!card) return std::nullopt;
    return card->id;
  }

  // A tap on a button drawn for `revision` and `cardID`, handled at `now`.
  bool tap(QuickPracticeInteraction& interaction, std::string_view revision,
           std::string_view cardID, CardAction action) const {
    return interaction.apply(
        snapshot, {.revision = revision, .cardID = cardID, .action = action, .at = now}, utc);
  }
};

TEST_F(QuickPracticeInteractionTest, DefaultShowsFirstEligibleCardHidden) {
  // With no revision or card stored, the first eligible card is shown. That is word:a, due a
  // minute before `now`, although it comes last in the snapshot.
  const QuickPracticeInteraction interaction;
  EXPECT_EQ(shownID(interaction), "word:a");
  EXPECT_FALSE(interaction.isRevealed(snapshot, now, utc));
}

TEST_F(QuickPracticeInteractionTest, RevealThenHideKeepTheCard) {
  QuickPracticeInteraction interaction;
  // The first tap also stores the revision and card it was drawn for, tying the revealed state to
  // them.
  EXPECT_TRUE(tap(interaction, "REV-1", "word:a", CardAction::reveal));
  EXPECT_EQ(interaction,
            (QuickPracticeInteraction{.revision = "REV-1", .cardID = "word:a", .revealed = true}));
  EXPECT_TRUE(interaction.isRevealed(snapshot, now, utc));

  // Hiding clears only the flag; the revision and card stay stored.
  EXPECT_TRUE(tap(interaction, "REV-1", "word:a", CardAction::hide));
  EXPECT_EQ(interaction,
            (QuickPracticeInteraction{.revision = "REV-1", .cardID = "word:a", .revealed = false}));
  EXPECT_FALSE(interaction.isRevealed(snapshot, now, utc));
}

TEST_F(QuickPracticeInteractionTest, NextWalksTheEligibleCardsAndWrapsAround) {
  // Starts revealed, so the first step also shows that moving on hides the answer of the next
  // card.
  QuickPracticeInteraction interaction{.revision = "REV-1", .cardID = "word:a", .revealed = true};
  const std::string expected[] = {"insight:b", "word:c", "word:a", "insight:b"};
  for (const std::string& id : expected) {
    // The tap must name the card on screen at that moment, or it would be refused as stale. Three
    // cards are eligible here, so there is a value to dereference.
    const std::string shown = *shownID(interaction);
    ASSERT_TRUE(tap(interaction, "REV-1", shown, CardAction::next));
    EXPECT_EQ(interaction.cardID, id);
    EXPECT_FALSE(interaction.revealed);
    EXPECT_EQ(shownID(interaction), id);
  }
}

TEST_F(QuickPracticeInteractionTest, StaleTapsChangeNothing) {
  const QuickPracticeInteraction before{
      .revision = "REV-1", .cardID = "insight:b", .revealed = true};
  struct Case {
    const char* name;
    std::string revision;
    std::string cardID;
    CardAction action;
  };
  // Each row differs from the stored state in either the revision or the card id, so one mismatch
  // alone is enough to refuse a tap. The last row shows that ids are compared with case.
  const Case cases[] = {
      {"old revision, reveal", "REV-0", "insight:b", CardAction::reveal},
      {"old revision, next", "REV-0", "insight:b", CardAction::next},
      {"other card, hide", "REV-1", "word:a", CardAction::hide},
      {"other card, next", "REV-1", "word:c", CardAction::next},
      {"card id differs in case", "REV-1", "Insight:b", CardAction::hide},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so a change wrongly made by one cannot hide or cause a failure in
    // the next.
    QuickPracticeInteraction interaction = before;
    EXPECT_FALSE(tap(interaction, c.revision, c.cardID, c.action)) << c.name;
    EXPECT_EQ(interaction, before) << c.name;
  }
}

TEST_F(QuickPracticeInteractionTest, InteractionOfAnotherSnapshotIsStale) {
  // Drawn from an earlier snapshot: the widget shows the new snapshot's first
  // card, hidden, and accepts taps drawn with the new revision only.
  QuickPracticeInteraction interaction{.revision = "REV-0", .cardID = "word:c", .revealed = true};
  EXPECT_EQ(shownID(interaction), "word:a");
  EXPECT_FALSE(interaction.isRevealed(snapshot, now, utc));
  // The revision is current but word:c is not the card shown, so the old cardID in the interaction
  // does not help this tap.
  EXPECT_FALSE(tap(interaction, "REV-1", "word:c", CardAction::reveal));
  EXPECT_TRUE(tap(interaction, "REV-1", "word:a", CardAction::reveal));
  EXPECT_EQ(interaction,
            (QuickPracticeInteraction{.revision = "REV-1", .cardID = "word:a", .revealed = true}));
}

TEST_F(QuickPracticeInteractionTest, RevealedCardThatLeftTheEligibleListIsNotRevealed) {
  // word:c is eligible only while the goal allows one more new word.
  QuickPracticeInteraction interaction{.revision = "REV-1", .cardID = "word:c", .revealed = true};
  EXPECT_EQ(shownID(interaction), "word:c");
  EXPECT_TRUE(interaction.isRevealed(snapshot, now, utc));

  std::vector<ReviewEvent> spent;
  // Ten new words, matching the snapshot's goal of 10, were reviewed 30 seconds before `now`. None
  // are left for today, so word:c drops out of the eligible list.
  for (int i = 0; i < 10; ++i) spent.push_back(newReview("w" + std::to_string(i), now - 30.0));
  snapshot.recentNewReviews = spent;
  EXPECT_EQ(shownID(interaction), "word:a");
  // The stored flag is still true, but it belongs to word:c. Applying it to word:a would give away
  // the answer of a card the learner has not opened.
  EXPECT_FALSE(interaction.isRevealed(snapshot, now, utc));
}

TEST_F(QuickPracticeInteractionTest, NextWithOneEligibleCardDeclines) {
  // The second card is due a minute after `now`, so there is no other card for next to move to.
  snapshot = snapshotWith({wordCard("only", now), wordCard("later", now + 60.0)});
  QuickPracticeInteraction interaction;
  EXPECT_FALSE(tap(interaction, "REV-1", "word:only", CardAction::next));
  // A refused tap must not store the shown card either; the interaction stays as it was created.
  EXPECT_EQ(interaction.cardID, std::nullopt);
  EXPECT_FALSE(interaction.revealed);
}

TEST_F(QuickPracticeInteractionTest, NoEligibleCards) {
  snapshot = snapshotWith({wordCard("later", now + 60.0)});
  for (const CardAction action : {CardAction::reveal, CardAction::hide, CardAction::next}) {
    QuickPracticeInteraction interaction;
    // With no card shown, an empty id must not pass for a match, and neither must the id of a card
    // that is not due yet.
    EXPECT_FALSE(tap(interaction, "REV-1", "", action));
    EXPECT_FALSE(tap(interaction, "REV-1", "word:later", action));
    EXPECT_EQ(interaction, QuickPracticeInteraction{});
  }
  const QuickPracticeInteraction matching{.revision = "REV-1", .revealed = true};
  EXPECT_EQ(matching.card(snapshot, now, utc), std::nullopt);
  // Neither side has a card, and two absent ids count as equal, so with a matching revision the
  // stored flag is returned as it is. The next two checks break one condition each: a card id
  // where none is shown, then another revision.
  EXPECT_TRUE(matching.isRevealed(snapshot, now, utc));
  const QuickPracticeInteraction withCard{.revision = "REV-1", .cardID = "x", .revealed = true};
  EXPECT_FALSE(withCard.isRevealed(snapshot, now, utc));
  const QuickPracticeInteraction stale{.revision = "REV-0", .revealed = true};
  EXPECT_FALSE(stale.isRevealed(snapshot, now, utc));
}

TEST_F(QuickPracticeInteractionTest, PrecomputedEligibleCardsGiveTheSameAnswers) {
  // The overloads that take this list must agree with those that work it out from the time and
  // calendar. The list has to come from the same snapshot, instant and calendar for the comparison
  // to hold.
  const std::vector<WidgetStudyCard> eligible = snapshot.eligibleCards(now, utc);
  for (const QuickPracticeInteraction& interaction :
       {QuickPracticeInteraction{},
        QuickPracticeInteraction{.revision = "REV-1", .cardID = "word:c", .revealed = true},
        QuickPracticeInteraction{.revision = "REV-1", .cardID = "gone", .revealed = true}}) {
    // This overload returns a pointer, so it is checked for null before use. The three inputs
    // cover no stored card, a card in the list, and an id that is not in it and falls back to
    // another card.
    const WidgetStudyCard* card = interaction.card(snapshot, eligible);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(*card, *interaction.card(snapshot, now, utc));
    EXPECT_EQ(interaction.isRevealed(snapshot, eligible),
              interaction.isRevealed(snapshot, now, utc));
  }
}

}  // namespace
}  // namespace lc
