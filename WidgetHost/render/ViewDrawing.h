// Draws a VIEW document (WidgetHost/RenderModule.h) into the bytes of a
// picture: PNG at 3 pixels per point, or SVG in points. Writes no file; the
// caller decides where the bytes go. Safe to call from one thread at a time
// (it resets the process-wide font caches when it is done).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "WidgetHost/render/WidgetPainter.h"

namespace widgethost::render {

// The picture of `viewJson` in `format` ("png" or "svg"). Throws
// std::runtime_error naming the problem: an unknown format, a document that
// is not a widget tree, or a drawing or encoding failure.
[[nodiscard]] std::string drawView(std::string_view viewJson, std::string_view format);

// An SVG picture with the size it was drawn at and where its buttons and
// links landed, for a host that lays the picture out and makes its controls
// live.
struct PlacedPicture {
  std::string svg;
  double width = 0;
  double height = 0;
  std::vector<PlacedControl> controls;
};

// The SVG of `viewJson` with its controls, as drawView draws it. Keeps the
// font caches, for a process that draws many pictures. Throws as drawView.
[[nodiscard]] PlacedPicture drawPlacedSvg(std::string_view viewJson);

}  // namespace widgethost::render
