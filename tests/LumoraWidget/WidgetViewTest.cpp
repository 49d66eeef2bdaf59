// What the widget shows for each kind of entry, in both families and both
// colour schemes.
#include <gtest/gtest.h>

#include <algorithm>

#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/QuickPracticeWidgetView.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "WidgetFixtures.h"
#include "WidgetHost/ViewJson.h"

namespace lumora {
namespace {

using namespace widgethost;

// Renders an entry to a view tree without a host and answers questions about that tree. The draw
// function builds the tree for one family and colour scheme, and the tests then pick nodes by type
// or by their exact text. The lookups hand out pointers into root, so a Drawn has to be kept in a
// variable while its nodes are inspected. Texts and links are compared as whole lists, so an
// added, missing or reordered element fails as well as a wrong one.
struct Drawn {
  ViewNode root;

  // Nodes come back in the order collect visits them, which the list comparisons below depend on.
  std::vector<const ViewNode*> all(ViewType type) const {
    std::vector<const ViewNode*> found;
    collect(
        root, [&](const ViewNode& node) { return node.type == type; }, found);
    return found;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> shown;
    for (const ViewNode* node : all(ViewType::text)) shown.push_back(node->text);
    return shown;
  }
  // Gives the first node whose text matches exactly, or nullptr. Callers that follow the pointer
  // have usually checked the text list before.
  const ViewNode* text(const std::string& shown) const {
    for (const ViewNode* node : all(ViewType::text)) {
      if (node->text == shown) return node;
    }
    return nullptr;
  }
  std::vector<std::string> links() const {
    std::vector<std::string> urls;
    for (const ViewNode* node : all(ViewType::link)) urls.push_back(node->url);
    return urls;
  }
  const ChangeQuickCardIntent& intentOf(const ViewNode* button) const {
    // The cast is to a reference, so a button with another kind of intent throws std::bad_cast
    // instead of giving a null result.
    return dynamic_cast<const ChangeQuickCardIntent&>(*button->intent);
  }
};

// The default is the medium family in the light scheme, and the calendar is UTC to match the
// fixtures.
Drawn draw(const QuickPracticeEntry& entry, WidgetFamily family = WidgetFamily::systemMedium,
           ColorScheme scheme = ColorScheme::light) {
  return {QuickPracticeWidgetView(entry, lc::Calendar::utc()).body({family, scheme})};
}

const lc::Instant now{testing::testNow};
// Listed from top to bottom as the side column shows them, since link lists are compared in order.
const std::vector<std::string> sideLinks = {"quivo://practice/study", "quivo://practice/insights",
                                            "quivo://practice/speaking"};

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(WidgetViewTest, CardlessStates) {
  struct Case {
    const char* name;
    std::optional<lc::QuickPracticeSnapshot> snapshot;
    const char* title;
    // Absent when there is no snapshot, since there are then no due dates to count.
    std::optional<std::string> dueLine;
  };
  // Eligibility looks at the cards and the due line at dueDates. The only card is due at 5000,
  // after now = 1000, yet dates 5 and 6 have passed and give "2 từ đến hạn".
  const Case cases[] = {
      {"welcome", std::nullopt, "Một phút ôn từ", std::nullopt},
      // Only a card due later: none eligible, yet two words are due.
      {"nothing eligible", testing::snapshotOf({testing::word("later", 5000)}),
       "Chưa có thẻ cần ôn", "2 từ đến hạn"},
  };
  for (const Case& c : cases) {
    const Drawn drawn = draw({now, c.snapshot, {}});
    std::vector<std::string> expected = {"QUIVO", c.title, "Mở app để bắt đầu phiên học.",
                                         "Ôn ngay →"};
    // The due line belongs to the main part, so it comes before the texts of the side column.
    if (c.dueLine) expected.push_back(*c.dueLine);
    for (const char* side : {"Ôn từ", "Insight", "Luyện nói"}) expected.push_back(side);
    EXPECT_EQ(drawn.texts(), expected) << c.name;
    EXPECT_TRUE(drawn.all(ViewType::button).empty()) << c.name;
    // The study link appears twice: once for the button-like "Ôn ngay →" and once as the first
    // side link.
    std::vector<std::string> links = {"quivo://practice/study"};
    links.insert(links.end(), sideLinks.begin(), sideLinks.end());
    EXPECT_EQ(drawn.links(), links) << c.name;
    // The root's own url covers a tap outside the links. It is not part of links(), which looks at
    // link nodes only.
    EXPECT_EQ(drawn.root.url, "quivo://practice/study") << c.name;
    const ViewNode* title = drawn.text(c.title);
    EXPECT_EQ(title->style.font, Font::headline());
    EXPECT_EQ(title->style.lineLimit, 2);
  }
}

TEST(WidgetViewTest, HiddenAndRevealedCard) {
  // Both cards are due before now = 1000. Card a is the one shown, and card b is there so that
  // "next" has somewhere to go.
  const auto snapshot = testing::snapshotOf({testing::word("a", 1), testing::word("b", 2)});
  struct Case {
    lc::QuickPracticeInteraction interaction;
    const char* meaning;
    ForegroundStyle::Kind style;
    const char* button;
    const char* action;
  };
  // The meaning shows only if the interaction is revealed and names the card on display. In the
  // last case the revision matches but "word:gone" is not in the snapshot, so the widget falls
  // back to card a with its meaning hidden.
  const Case cases[] = {
      {{}, "Thử nhớ nghĩa của từ", ForegroundStyle::Kind::secondary, "Hiện nghĩa", "reveal"},
      {{"REV-1", "word:a", true}, "nghĩa a", ForegroundStyle::Kind::primary, "Ẩn nghĩa", "hide"},
      // Revealed, but for a card that is not shown: hidden.
      {{"REV-1", "word:gone", true},
       "Thử nhớ nghĩa của từ",
       ForegroundStyle::Kind::secondary,
       "Hiện nghĩa",
       "reveal"},
  };
  for (const Case& c : cases) {
    const Drawn drawn = draw({now, snapshot, c.interaction});
    // The hidden meaning must be missing from the tree altogether, not merely styled away; the
    // full list ensures that.
    EXPECT_EQ(drawn.texts(),
              (std::vector<std::string>{"QUIVO", "term-a", c.meaning, c.button, "2 từ đến hạn",
                                        "Ôn từ", "Insight", "Luyện nói"}));
    const ViewNode* meaning = drawn.text(c.meaning);
    EXPECT_EQ(meaning->style.foreground->kind, c.style);
    EXPECT_EQ(meaning->style.lineLimit, 2);
    // The hint and the meaning have the same frame, so a short text takes no less height in one
    // state than in the other.
    EXPECT_EQ(meaning->style.frame,
              (Frame{.maxWidth = infinity, .minHeight = 28, .alignment = Alignment::topLeading}));

    const auto buttons = drawn.all(ViewType::button);
    // ASSERT stops the test here, because the lines below index both buttons.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->style.accessibilityIdentifier, "widget-reveal");
    // The action says what a press will do, not what is shown: a hidden meaning offers "reveal", a
    // shown one "hide".
    EXPECT_EQ(drawn.intentOf(buttons[0]).action.value(), c.action);
    EXPECT_EQ(drawn.intentOf(buttons[0]).revision.value(), "REV-1");
    // The intent carries the card actually shown, even when the stored interaction named another
    // one.
    EXPECT_EQ(drawn.intentOf(buttons[0]).cardID.value(), "word:a");
    EXPECT_EQ(buttons[1]->style.accessibilityLabel, "Thẻ tiếp theo");
    EXPECT_EQ(buttons[1]->children.front().systemName, "arrow.right");
    EXPECT_EQ(drawn.intentOf(buttons[1]).action.value(), "next");
    EXPECT_FALSE(buttons[1]->disabled);
    // The link takes the bare word id "a", without the "word:" prefix of the card id.
    EXPECT_EQ(drawn.root.url, "quivo://practice/word?id=a");
  }
}

TEST(WidgetViewTest, NextIsDisabledWithASingleEligibleCard) {
  const Drawn drawn = draw({now, testing::snapshotOf({testing::word("a", 1)}), {}});
  const auto buttons = drawn.all(ViewType::button);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_FALSE(buttons[0]->disabled);
  // With one eligible card there is nothing to move to. Revealing still works, so the first button
  // stays enabled.
  EXPECT_TRUE(buttons[1]->disabled);
}

TEST(WidgetViewTest, AnInsightCardOpensTheInsights) {
  const Drawn drawn = draw({now, testing::snapshotOf({testing::insight("s")}), {}});
  // The card has no word id to put into a word link, so the tap leads to the list of insights.
  EXPECT_EQ(drawn.root.url, "quivo://practice/insights");
  EXPECT_NE(drawn.text("phrase-s"), nullptr);
}

TEST(WidgetViewTest, SmallFamilyShowsTheCardOnly) {
  const QuickPracticeEntry entry{now, testing::snapshotOf({testing::word("a", 1)}), {}};
  const Drawn small = draw(entry, WidgetFamily::systemSmall);
  EXPECT_TRUE(small.all(ViewType::divider).empty());
  // The small family has no side column, so the tap target on the root is what remains for opening
  // the app.
  EXPECT_TRUE(small.links().empty());
  EXPECT_FALSE(contains(small.texts(), "2 từ đến hạn"));
  // The same term is set at 21 points here and at 25 in the medium family below.
  EXPECT_EQ(small.text("term-a")->style.font,
            Font::system(21, FontWeight::bold, FontDesign::rounded));

  const Drawn medium = draw(entry, WidgetFamily::systemMedium);
  EXPECT_EQ(medium.all(ViewType::divider).size(), 1u);
  EXPECT_EQ(medium.text("term-a")->style.font,
            Font::system(25, FontWeight::bold, FontDesign::rounded));
  EXPECT_EQ(medium.text("term-a")->style.minimumScaleFactor, 0.65);
  EXPECT_EQ(medium.text("term-a")->style.lineLimit, 1);
}

TEST(WidgetViewTest, LayoutMetrics) {
  const Drawn drawn = draw({now, testing::snapshotOf({testing::word("a", 1)}), {}});
  // The layout is checked by position: child 0 of the row is the main part and child 2 the side
  // column. Inserting a view moves these indexes.
  const ViewNode& row = drawn.root.children.at(0);
  EXPECT_EQ(row.type, ViewType::row);
  EXPECT_EQ(row.alignment, Alignment::top);
  EXPECT_EQ(row.spacing, 14);
  const ViewNode& main = row.children.at(0);
  EXPECT_EQ(main.spacing, 8);
  EXPECT_EQ(main.alignment, Alignment::leading);
  const ViewNode& side = row.children.at(2);
  EXPECT_EQ(side.spacing, 10);
  EXPECT_EQ(side.style.frame->width, 105);
  EXPECT_EQ(side.style.font, Font::system(12, FontWeight::semibold));
  const ViewNode* header = drawn.text("QUIVO");
  EXPECT_EQ(header->style.font, Font::system(10, FontWeight::bold));
  EXPECT_EQ(header->style.minimumScaleFactor, 0.8);
  // The row of buttons has to stay the last child of the main part for this lookup to find it.
  const ViewNode& buttons = main.children.back();
  EXPECT_EQ(buttons.type, ViewType::row);
  EXPECT_EQ(buttons.spacing, 6);
  EXPECT_EQ(buttons.alignment, Alignment::center);
  // The style sits on the label inside the button, hence the second step down.
  EXPECT_EQ(buttons.children[0].children[0].style.font, Font::system(11, FontWeight::semibold));
  EXPECT_EQ(buttons.children[1].children[0].style.frame, (Frame{.minWidth = 24, .minHeight = 28}));
  // Both switches are set on the root, not on single nodes.
  EXPECT_TRUE(drawn.root.contentTransitionsDisabled);
  EXPECT_TRUE(drawn.root.animationsDisabled);
}

TEST(WidgetViewTest, SchemesColourBackgroundAndEveryAccent) {
  const QuickPracticeEntry entry{now, testing::snapshotOf({testing::word("a", 1)}), {}};
  struct Case {
    ColorScheme scheme;
    const char* background;
    const char* accent;
    const char* other;
  };
  // The two accents swap roles between the schemes, so each case also names the colour that must
  // not appear. A node that ignored the scheme would show up that way.
  const Case cases[] = {{ColorScheme::light, "#F5FAF2", "#145E54", "#8FBFB5"},
                        {ColorScheme::dark, "#1C262B", "#8FBFB5", "#145E54"}};
  for (const Case& c : cases) {
    // Searching the serialized tree finds colours at any depth, without knowing which nodes carry
    // them.
    const std::string json = viewJson(draw(entry, WidgetFamily::systemMedium, c.scheme).root);
    EXPECT_NE(json.find(std::string(R"("background":")") + c.background), std::string::npos);
    // Header, due line and side column in the accent; both buttons tinted.
    const auto count = [&](const std::string& needle) {
      std::size_t n = 0;
      // The search resumes one character after each hit and ends at npos, so n is the number of
      // occurrences.
      for (auto at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1))
        ++n;
      return n;
    };
    // Exact counts fail both when an accent is lost and when an additional node takes one.
    EXPECT_EQ(count(std::string(R"("color":")") + c.accent), 3u) << json;
    EXPECT_EQ(count(std::string(R"("tint":")") + c.accent), 2u) << json;
    EXPECT_EQ(json.find(c.other), std::string::npos);
  }
}

TEST(WidgetViewTest, DueCountLineFormatsAnyCount) {
  // Zero gets an ordinary line of its own, and large counts are written without grouping: 1234567,
  // not 1.234.567.
  EXPECT_EQ(dueCountLine(0), "0 từ đến hạn");
  EXPECT_EQ(dueCountLine(1234567), "1234567 từ đến hạn");
}

}  // namespace
}  // namespace lumora
