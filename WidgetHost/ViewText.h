// Draws a view tree as a readable box of text for a terminal: stacks become
// lines side by side or one under another, buttons are bracketed, links are
// marked with "›", symbols become a glyph, the tap URL closes the box.
#pragma once

#include <string>

#include "WidgetHost/ViewNode.h"

namespace widgethost {

// Lines ended by "\n".
[[nodiscard]] std::string viewText(const ViewNode& root);

// The number of terminal columns `text` takes: one per code point, none for
// combining marks and joiners. Assumes valid UTF-8.
[[nodiscard]] std::size_t displayWidth(std::string_view text);

}  // namespace widgethost
