// The view tree's two written forms: the VIEW JSON that the drawing module
// reads, and the text box for a terminal.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "WidgetHost/ViewJson.h"
#include "WidgetHost/ViewText.h"

namespace widgethost {
namespace {

// An intent with two settable values: sampleTree sets first and leaves second unset, so the JSON
// has to show both a written parameter and a null one.
class TwoParameters final : public AppIntent {
 public:
  IntentParameter first{"first", "First"};
  IntentParameter second{"second", "Second"};
  std::string_view title() const override { return "Two"; }
  // The pointers lead to this object's own members, so the returned list must not outlive the
  // intent.
  std::vector<const IntentParameter*> parameters() const override { return {&first, &second}; }
  IntentResult perform() override { return IntentResult::result(); }
};

// Each fraction is scaled by 255 and rounded to the nearest whole number. Light: 0.08, 0.37 and
// 0.33 give 20, 94 and 84, so #145E54. Dark: 0.56, 0.75 and 0.71 give 143, 191 and 181, so
// #8FBFB5.
const DynamicColor green{Color::fractions(0.08, 0.37, 0.33), Color::fractions(0.56, 0.75, 0.71)};

ViewNode sampleTree(ColorScheme scheme) {
  auto intent = std::make_shared<TwoParameters>();
  // The quote inside the value forces the JSON writer to escape it; unescaped, it would end the
  // string after the a.
  intent->first.set("a\"b");
  ViewNode root;
  root.type = ViewType::widget;
  root.family = WidgetFamily::systemSmall;
  root.scheme = scheme;
  // The byte values differ between the schemes (#010203 light, #FAFBFC dark), so a background
  // resolved for the wrong scheme shows at once.
  root.containerBackground = DynamicColor{Color{1, 2, 3}, Color{250, 251, 252}};
  root.url = "quivo://practice/study";
  root.contentTransitionsDisabled = true;
  root.animationsDisabled = true;
  // The nesting puts each kind of node the tests look for in one tree: texts with a fixed and a
  // semantic colour, a zero-length spacer, a disabled button around a symbol, a divider and a link
  // around a label.
  root.children.push_back(Row(
      Alignment::top, 14,
      {Column(
           Alignment::leading, 8,
           {Text("Xin chào").font(Font::system(10, FontWeight::bold)).foregroundColor(green),
            Text("phụ").font(Font::caption().bold()).foregroundStyle(ForegroundStyle::secondary()),
            Spacer(0),
            Button(intent, Symbol("arrow.right").frame(Frame{.minWidth = 24, .minHeight = 28}))
                .buttonStyle(ButtonStyle::bordered)
                .tint(green)
                .accessibilityLabel("Tiếp")
                .disabledWhen(true)})
           .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading}),
       Divider(), Link("quivo://practice/insights", Label("Insight", "lightbulb"))}));
  return root;
}

TEST(ViewJsonTest, WritesEveryStyleWithColoursOfTheScheme) {
  // The whole string is compared, so key order and the leaving out of unset properties are fixed
  // as well. Some values come from defaults: the symbol's frame is written with "center" though
  // the tree names no alignment, and the label puts its symbol before its text. A change to the
  // writer that moves or adds a key must change this text too.
  EXPECT_EQ(
      viewJson(sampleTree(ColorScheme::light)),
      R"({"type":"widget","family":"systemSmall","scheme":"light","width":170,"height":170,)"
      R"("contentMargin":16,"background":"#010203","url":"quivo://practice/study",)"
      R"("contentTransition":"identity","animation":"none","children":[)"
      R"({"type":"row","alignment":"top","spacing":14,"children":[)"
      R"({"type":"column","alignment":"leading","spacing":8,)"
      R"("frame":{"maxWidth":"infinity","alignment":"leading"},"children":[)"
      R"({"type":"text","text":"Xin chào","font":{"size":10,"weight":"bold","design":"standard"},)"
      R"("foregroundStyle":"color","color":"#145E54"},)"
      R"({"type":"text","text":"phụ","font":{"size":12,"weight":"bold","design":"standard",)"
      R"("textStyle":"caption"},"foregroundStyle":"secondary","color":"#6C6C70"},)"
      R"({"type":"spacer","minLength":0},)"
      R"({"type":"button","intent":{"first":"a\"b","second":null},"disabled":true,)"
      R"("tint":"#145E54","buttonStyle":"bordered","accessibilityLabel":"Tiếp","children":[)"
      R"({"type":"symbol","systemName":"arrow.right",)"
      R"("frame":{"minWidth":24,"minHeight":28,"alignment":"center"}}]}]},)"
      R"({"type":"divider"},)"
      R"({"type":"link","url":"quivo://practice/insights","children":[{"type":"label","children":[)"
      R"({"type":"symbol","systemName":"lightbulb"},{"type":"text","text":"Insight"}]}]}]}]})");
}

TEST(ViewJsonTest, DarkSchemeResolvesEveryColourToItsDarkValue) {
  const std::string json = viewJson(sampleTree(ColorScheme::dark));
  EXPECT_NE(json.find(R"("scheme":"dark")"), std::string::npos);
  EXPECT_NE(json.find(R"("background":"#FAFBFC")"), std::string::npos);
  EXPECT_NE(json.find(R"("color":"#8FBFB5")"), std::string::npos);
  EXPECT_NE(json.find(R"("tint":"#8FBFB5")"), std::string::npos);
  // Finding the dark values is not enough, as a light one could still stand elsewhere in the tree;
  // these two checks rule that out for the green and the background.
  EXPECT_EQ(json.find("#145E54"), std::string::npos);
  EXPECT_EQ(json.find("#010203"), std::string::npos);
}

TEST(ViewTextTest, DrawsAClosedBoxWithEveryTextAndTheTapUrl) {
  const std::string box = viewText(sampleTree(ColorScheme::light));
  // Symbols appear as single characters here: arrow.right as → and lightbulb as ✦. The disabled
  // button is marked with ·off after its brackets.
  for (const char* shown : {"Xin chào", "phụ", "[ → ]·off", "│", "› ✦ Insight",
                            "tap: quivo://practice/study", "systemSmall · light"}) {
    EXPECT_NE(box.find(shown), std::string::npos) << shown << "\n" << box;
  }
  std::istringstream lines(box);
  std::string line;
  std::size_t width = 0;
  while (std::getline(lines, line)) {
    // The first line sets the width that the others must match. Display columns are compared, not
    // bytes, since the border and the accented letters take several bytes each in UTF-8.
    if (width == 0) width = displayWidth(line);
    EXPECT_EQ(displayWidth(line), width) << line;
  }
}

TEST(ViewTextTest, DisplayWidthIgnoresCombiningMarks) {
  EXPECT_EQ(displayWidth("abc"), 3u);
  // Eight letters and a space make nine columns, although the accented letters take more than one
  // byte each.
  EXPECT_EQ(displayWidth("Luyện nói"), 9u);
  EXPECT_EQ(displayWidth("e\xCC\x81"), 1u);  // e + combining acute
  EXPECT_EQ(displayWidth("→"), 1u);
}

}  // namespace
}  // namespace widgethost
