// The widget's declaration and its timeline provider, run through the host
// stand-in the way the phone's widget host runs them.
#include <gtest/gtest.h>

#include "LumoraWidget/QuickPracticeProvider.h"
#include "LumoraWidget/QuivoWidget.h"
#include "WidgetFixtures.h"
#include "WidgetHost/WidgetHost.h"

namespace lumora {
namespace {

using testing::ContainerFixture;
using widgethost::AnyEntry;

class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { host.launch(&QuivoWidget::main); }

  // The result points into the argument, so one taken from a temporary holds only until the end of
  // that statement.
  const QuickPracticeEntry& entryOf(const AnyEntry& entry) {
    const auto* typed = entry.as<QuickPracticeEntry>();
    EXPECT_NE(typed, nullptr);
    return *typed;
  }

  ContainerFixture fixture;
  widgethost::WidgetHost host;
  widgethost::TimelineProviderContext context;
  const std::string_view kind = QuivoWidget::kind;
};

TEST_F(ProviderTest, DeclaresOneStaticWidget) {
  ASSERT_EQ(host.widgets().size(), 1u);
  const widgethost::WidgetConfiguration& widget = host.widget("QuivoQuickPractice");
  EXPECT_EQ(widget.configurationDisplayName(), "Luyện nhanh tiếng Anh");
  EXPECT_EQ(widget.description(),
            "Lật nghĩa và chuyển thẻ ngay trên màn hình chính. Mở nhanh bài ôn và luyện nói.");
  EXPECT_EQ(widget.supportedFamilies(), (std::vector{widgethost::WidgetFamily::systemSmall,
                                                     widgethost::WidgetFamily::systemMedium}));
}

TEST_F(ProviderTest, TimelineHasOneEntryNowAndAsksAgainAfter900Seconds) {
  const auto snapshot = testing::snapshotOf({testing::word("a")});
  // A stale interaction is passed through as stored.
  const lc::QuickPracticeInteraction stale{.revision = "OLD", .cardID = "word:x", .revealed = true};
  fixture.writeSnapshot(snapshot);
  fixture.writeInteraction(stale);

  const auto timeline = host.timeline(kind, context);
  ASSERT_EQ(timeline.entries.size(), 1u);
  // 1000 + 900 = 1900: the next request is counted from the clock, not from the snapshot's
  // updatedAt, which is 0 here.
  EXPECT_EQ(timeline.policy.after, testing::testNow + 900);
  const QuickPracticeEntry& entry = entryOf(timeline.entries.front());
  EXPECT_EQ(entry, (QuickPracticeEntry{lc::Instant{testing::testNow}, snapshot, stale}));
  EXPECT_EQ(entryOf(host.snapshot(kind, context)), entry);
}

TEST_F(ProviderTest, EntryJsonLeavesOutAMissingSnapshot) {
  // No file was written, so the default interaction is used: its missing cardID is left out like
  // the snapshot, while the blank revision and the false flag are spelled out.
  EXPECT_EQ(host.timeline(kind, context).entries.front().json(),
            R"({"date":1000,"interaction":{"revision":"","revealed":false}})");
}

TEST_F(ProviderTest, WithoutAContainerEveryAnswerHasNoSnapshot) {
  // This replaces the services the fixture installed. The fixture's destructor still puts the
  // defaults back.
  ContainerFixture::install(std::nullopt, 2000);
  const QuickPracticeEntry empty{lc::Instant{2000}, std::nullopt, {}};
  EXPECT_EQ(entryOf(host.placeholder(kind, context)), empty);
  EXPECT_EQ(entryOf(host.snapshot(kind, context)), empty);
  const auto timeline = host.timeline(kind, context);
  EXPECT_EQ(entryOf(timeline.entries.front()), empty);
  EXPECT_EQ(timeline.policy.after, 2900);
}

TEST_F(ProviderTest, ASnapshotOfAnotherSchemaVersionIsIgnored) {
  auto snapshot = testing::snapshotOf({testing::word("a")});
  // The version is the only change to an otherwise usable document, so it alone causes the
  // rejection.
  snapshot.schemaVersion = 2;
  fixture.writeSnapshot(snapshot);
  EXPECT_EQ(entryOf(host.timeline(kind, context).entries.front()).snapshot, std::nullopt);
}

TEST_F(ProviderTest, PlaceholderReadsNoFile) {
  fixture.writeSnapshot(testing::snapshotOf({testing::word("a")}));
  fixture.writeInteraction({.revision = "REV-1", .cardID = "word:a", .revealed = true});
  // Copied, since a reference from entryOf could outlive the host's answer.
  const QuickPracticeEntry entry = entryOf(host.placeholder(kind, context));
  EXPECT_EQ(entry, (QuickPracticeEntry{lc::Instant{testing::testNow}, std::nullopt, {}}));
  // Even an unreadable container does not matter to it.
  std::filesystem::remove_all(fixture.container());
  // The container path is now a plain file, so nothing below it can be opened. The timeline has to
  // answer without a snapshot instead of throwing.
  lc::writeFileAtomically(fixture.container(), "not a directory");
  EXPECT_EQ(entryOf(host.placeholder(kind, context)).snapshot, std::nullopt);
  EXPECT_EQ(entryOf(host.timeline(kind, context).entries.front()).snapshot, std::nullopt);
}

}  // namespace
}  // namespace lumora
