// Draws a view tree as a readable box of text for a terminal: stacks become
// lines side by side or one under another, buttons are bracketed, links are
// marked with "›", symbols become a glyph, the tap URL closes the box.
#pragma once

#include <string>

#include "WidgetHost/ViewNode.h"

namespace widgethost {

// Lines ended by "\n". The box is as wide as the family's content (a column
// for every 6 points) and each text is wrapped and cut as the drawing does:
// at most its line limit, the last line ended by "…", a one-line text
// shrunk first as far as its minimum scale factor allows. Text of 12 points
// takes a column per character, larger text proportionally more, so what
// fits the box fits the picture, give or take a glyph.
[[nodiscard]] std::string viewText(const ViewNode& root);

// The columns of the family's content in the text drawing.
[[nodiscard]] std::size_t textColumns(WidgetFamily family);

// The number of terminal columns `text` takes: one per code point, none for
// combining marks and joiners. Assumes valid UTF-8.
[[nodiscard]] std::size_t displayWidth(std::string_view text);

}  // namespace widgethost
