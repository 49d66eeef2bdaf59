// Vector drawings standing in for the system symbols the widget uses:
// "arrow.right", "rectangle.on.rectangle", "lightbulb" and "waveform". Any
// other name draws a small ring, so a missing drawing is visible but harmless.
#pragma once

#include <cairo.h>

#include <string_view>

namespace widgethost::render {

// Strokes the symbol `name` centred in the box (x, y, width, height) in the
// current source colour, scaled to `pointSize` (the font size it sits in).
void drawSymbol(cairo_t* cr, std::string_view name, double x, double y, double width, double height,
                double pointSize);

// The box a symbol takes beside text of `pointSize`.
[[nodiscard]] double symbolWidth(std::string_view name, double pointSize);
[[nodiscard]] double symbolHeight(double pointSize);

}  // namespace widgethost::render
