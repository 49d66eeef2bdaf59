// The card change intent: its declaration, the accepted actions, what it
// writes under the lock and when it asks for a reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/QuivoWidget.h"
#include "SnapshotDocuments.h"
#include "WidgetFixtures.h"
#include "WidgetHost/WidgetCenter.h"

namespace lumora {
namespace {

using testing::ContainerFixture;

// Runs the intent as the host would; answers whether it asked for a reload.
bool tap(const std::string& revision, const std::string& cardID, const std::string& action) {
  auto& center = widgethost::WidgetCenter::shared();
  const auto before = center.reloadCount(QuivoWidget::kind);
  ChangeQuickCardIntent intent(revision, cardID, action);
  intent.perform();
  return center.reloadCount(QuivoWidget::kind) == before + 1;
}

class ChangeQuickCardIntentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Eligible at testNow: a, b, c in card order (all due, by due date).
    fixture.writeSnapshot(
        testing::snapshotOf({testing::word("a", 1), testing::word("b", 2), testing::word("c", 3)}));
  }
  lc::QuickPracticeInteraction stored() const { return fixture.store().readInteraction(); }
  ContainerFixture fixture;
};

TEST(ChangeQuickCardIntentDeclarationTest, TitlesAndConstructors) {
  const ChangeQuickCardIntent unset;
  EXPECT_EQ(unset.title(), "Luyện nhanh một từ");
  const auto parameters = unset.parameters();
  ASSERT_EQ(parameters.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"revision", "Phiên bản nội dung"}, {"cardID", "Thẻ hiện tại"}, {"action", "Thao tác"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parameters[i]->name(), expected[i].first);
    EXPECT_EQ(parameters[i]->title(), expected[i].second);
    EXPECT_EQ(parameters[i]->value(), std::nullopt);
  }
  const ChangeQuickCardIntent set("R", "word:a", "next");
  EXPECT_EQ(set.revision.value(), "R");
  EXPECT_EQ(set.cardID.value(), "word:a");
  EXPECT_EQ(set.action.value(), "next");
}

TEST_F(ChangeQuickCardIntentTest, UnknownActionsTouchNothingAndAskForNoReload) {
  for (const char* action : {"", "Reveal", "NEXT", "next ", "show"}) {
    EXPECT_FALSE(tap("REV-1", "word:a", action)) << action;
  }
  const auto reloads = widgethost::WidgetCenter::shared().reloadCount(QuivoWidget::kind);
  ChangeQuickCardIntent().perform();  // every parameter unset
  EXPECT_EQ(widgethost::WidgetCenter::shared().reloadCount(QuivoWidget::kind), reloads);
  EXPECT_FALSE(std::filesystem::exists(fixture.file("widget-interaction.lock")));
  EXPECT_FALSE(fixture.interactionBytes());
}

TEST_F(ChangeQuickCardIntentTest, RevealHideAndNextWithWrapAround) {
  struct Step {
    const char* cardID;
    const char* action;
    lc::QuickPracticeInteraction after;
  };
  const Step steps[] = {
      {"word:a", "reveal", {"REV-1", "word:a", true}},
      {"word:a", "hide", {"REV-1", "word:a", false}},
      {"word:a", "next", {"REV-1", "word:b", false}},
      {"word:b", "reveal", {"REV-1", "word:b", true}},
      {"word:b", "next", {"REV-1", "word:c", false}},
      {"word:c", "next", {"REV-1", "word:a", false}},  // the last wraps to the first
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(tap("REV-1", step.cardID, step.action)) << step.action;
    EXPECT_EQ(stored(), step.after) << step.cardID << " " << step.action;
  }
}

TEST_F(ChangeQuickCardIntentTest, OutdatedTapsWriteNothingButStillReload) {
  EXPECT_TRUE(tap("REV-1", "word:a", "next"));
  const auto written = fixture.interactionBytes();
  // The same picture tapped again: the card has moved on already.
  EXPECT_TRUE(tap("REV-1", "word:a", "next"));
  // A picture of an older snapshot.
  EXPECT_TRUE(tap("REV-0", "word:b", "reveal"));
  EXPECT_EQ(fixture.interactionBytes(), written);
  EXPECT_EQ(stored().cardID, "word:b");
}

TEST_F(ChangeQuickCardIntentTest, NextWithOneEligibleCardChangesNothing) {
  fixture.writeSnapshot(testing::snapshotOf({testing::word("a", 1), testing::word("later", 5000)}));
  EXPECT_TRUE(tap("REV-1", "word:a", "next"));
  EXPECT_FALSE(fixture.interactionBytes());
}

TEST_F(ChangeQuickCardIntentTest, WithoutSnapshotOnlyTheLockFileAppears) {
  std::filesystem::remove(fixture.file("widget-study.json"));
  EXPECT_TRUE(tap("REV-1", "word:a", "reveal"));
  EXPECT_TRUE(std::filesystem::exists(fixture.file("widget-interaction.lock")));
  EXPECT_FALSE(fixture.interactionBytes());
}

TEST_F(ChangeQuickCardIntentTest, WithoutContainerItOnlyReloads) {
  ContainerFixture::install(std::nullopt);
  EXPECT_TRUE(tap("REV-1", "word:a", "reveal"));
  EXPECT_FALSE(std::filesystem::exists(fixture.file("widget-interaction.lock")));
  EXPECT_FALSE(fixture.interactionBytes());
}

TEST_F(ChangeQuickCardIntentTest, AFailingWriteKeepsWhatIsThereAndAsksForNoReload) {
  // A directory in the interaction file's place: the atomic replacement
  // cannot rename over it (this holds for every user, root included).
  const auto occupied = fixture.file("widget-interaction.json");
  std::filesystem::create_directories(occupied);
  lc::writeFileAtomically(occupied / "keep", "old");
  auto& center = widgethost::WidgetCenter::shared();
  const auto reloads = center.reloadCount(QuivoWidget::kind);
  ChangeQuickCardIntent intent("REV-1", "word:a", "reveal");
  EXPECT_THROW(intent.perform(), std::filesystem::filesystem_error);
  EXPECT_EQ(center.reloadCount(QuivoWidget::kind), reloads);
  EXPECT_EQ(lc::readFile(occupied / "keep"), "old");
  // Only the entries that were there: no temporary is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fixture.container()),
                          std::filesystem::directory_iterator()),
            3);
}

TEST_F(ChangeQuickCardIntentTest, PerformTapSaysWhatTheTapCameTo) {
  using Outcome = ChangeQuickCardIntent::Outcome;
  EXPECT_EQ(ChangeQuickCardIntent("REV-1", "word:a", "show").performTap(), Outcome::unknownAction);
  EXPECT_EQ(ChangeQuickCardIntent("REV-1", "word:a", "reveal").performTap(), Outcome::written);
  EXPECT_EQ(ChangeQuickCardIntent("REV-1", "word:b", "reveal").performTap(), Outcome::unchanged)
      << "not the card shown";
  EXPECT_EQ(ChangeQuickCardIntent("REV-0", "word:a", "hide").performTap(), Outcome::unchanged)
      << "an older picture";
  ContainerFixture::install(std::nullopt);
  EXPECT_EQ(ChangeQuickCardIntent("REV-1", "word:a", "hide").performTap(), Outcome::noContainer);
  EXPECT_TRUE(stored().revealed) << "nothing written without a container";
}

// A tap reads less of the snapshot than the widget (not the card texts, not
// the studied words' due dates) but must find a snapshot usable exactly when
// the widget's own reading does.
TEST_F(ChangeQuickCardIntentTest, ATapUsesTheSnapshotsTheWidgetReadingAccepts) {
  for (const testing::SnapshotDocument& c : testing::snapshotDocuments) {
    const std::string document = c.document();
    lc::writeFileAtomically(fixture.file(QuickPracticeSharedStore::snapshotFileName), document);
    std::filesystem::remove(fixture.file(QuickPracticeSharedStore::interactionFileName));
    ASSERT_EQ(fixture.store().readSnapshot().has_value(), c.usable) << c.change;
    EXPECT_EQ(ChangeQuickCardIntent("REV-1", "word:a", "reveal").performTap(),
              c.usable ? ChangeQuickCardIntent::Outcome::written
                       : ChangeQuickCardIntent::Outcome::unchanged)
        << c.change;
    EXPECT_EQ(fixture.interactionBytes().has_value(), c.usable) << c.change;
  }
}

}  // namespace
}  // namespace lumora
