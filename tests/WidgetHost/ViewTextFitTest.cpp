// The text drawing keeps to the family's width and each text's line limit,
// as the picture does, instead of growing to fit the text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "WidgetHost/ViewText.h"

namespace widgethost {
namespace {

// A newline at the very end of the box adds no empty string, so the size of the result is the
// number of rows drawn.
std::vector<std::string> linesOf(const std::string& box) {
  std::vector<std::string> lines;
  std::istringstream in(box);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Wraps the children in a widget root for the family, since the width of the drawing follows from
// the root's family.
ViewNode widget(WidgetFamily family, std::vector<ViewNode> children) {
  ViewNode root;
  root.type = ViewType::widget;
  root.family = family;
  root.url = "quivo://study";
  root.children = std::move(children);
  return root;
}

// At 51 characters this is too long for one line at 24 points in both families tested, yet its
// spaces leave places to wrap.
const std::string longHeadword = "internationalization and localization of everything";

TEST(ViewTextFitTest, TextsAreCutToTheirLineLimitWithinTheFamilysWidth) {
  for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const std::string box = viewText(
        widget(family, {Text(longHeadword).font(Font::system(24, FontWeight::bold)).lineLimit(1),
                        Text(longHeadword + " " + longHeadword + " " + longHeadword)
                            .font(Font::caption())
                            .lineLimit(2)}));
    const std::vector<std::string> lines = linesOf(box);
    ASSERT_EQ(lines.size(), 5u) << box;  // top rule, one line, two lines, bottom rule
    for (const std::string& line : lines) {
      // The box is four columns wider than the room for text, and each row must fill it exactly,
      // whether its text was cut or not.
      EXPECT_EQ(displayWidth(line), textColumns(family) + 4) << line;
    }
    EXPECT_NE(lines[1].find("…"), std::string::npos) << box;
    EXPECT_EQ(lines[1].find(longHeadword), std::string::npos) << box;
    // The ellipsis belongs on the last permitted row only: row 3 is the second line of the caption
    // text and carries it, while row 2 before it must not.
    EXPECT_NE(lines[3].find("…"), std::string::npos) << box;
    EXPECT_EQ(lines[2].find("…"), std::string::npos) << box;
  }
  // If both families had the same width, the loop above would test one case twice.
  EXPECT_LT(textColumns(WidgetFamily::systemSmall), textColumns(WidgetFamily::systemMedium));
}

TEST(ViewTextFitTest, ShortTextsAndUnlimitedTextsAreShownWhole) {
  const std::string box =
      viewText(widget(WidgetFamily::systemMedium,
                      {Text("breakfast").font(Font::system(24)).lineLimit(1), Text(longHeadword)}));
  EXPECT_NE(box.find("breakfast"), std::string::npos) << box;
  EXPECT_EQ(box.find("…"), std::string::npos) << box;
  // Without a limit the long text wraps at spaces and loses nothing.
  std::string joined;
  // The words are searched for one by one because a wrap may part them. A word broken inside would
  // still be missed, as the border characters of two rows would stand between its halves.
  for (const std::string& line : linesOf(box)) joined += line;
  for (const char* word : {"internationalization", "localization", "everything"}) {
    EXPECT_NE(joined.find(word), std::string::npos) << word << "\n" << box;
  }
}

TEST(ViewTextFitTest, AOneLineTextShrinksBeforeItIsCut) {
  const std::string word = "extraordinarily";
  // Draws the word with or without a smallest scale. At 40 points its 15 letters do not fit the
  // small family; a factor of 0.3 lets the font go down to 12 points, where they do.
  const auto draw = [&](std::optional<double> scale) {
    ViewNode text = Text(word).font(Font::system(40)).lineLimit(1);
    if (scale) text = std::move(text).minimumScaleFactor(*scale);
    return viewText(widget(WidgetFamily::systemSmall, {std::move(text)}));
  };
  EXPECT_EQ(draw(std::nullopt).find(word), std::string::npos);
  EXPECT_NE(draw(0.3).find(word), std::string::npos) << draw(0.3);
}

}  // namespace
}  // namespace widgethost
