// Draws a widget view as SVG with the same painter as the tool's pictures,
// and says where its buttons and links landed.
#pragma once

#include <string>
#include <vector>

#include "WidgetHost/render/WidgetPainter.h"

namespace quivo::serve {

struct Drawing {
  std::string svg;
  double width = 0;
  double height = 0;
  std::vector<widgethost::render::PlacedControl> controls;
};

// Throws std::runtime_error when the view is not a widget tree or cairo
// fails.
[[nodiscard]] Drawing drawSvg(const std::string& viewJson);

}  // namespace quivo::serve
