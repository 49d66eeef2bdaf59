// The view tree as the drawing module sees it: the widget's VIEW document
// (WidgetHost/ViewDocument.h) read into plain values in the view's own
// vocabulary (WidgetHost/ViewVocabulary.h), colours already resolved for the
// scheme being drawn. Style left unset on a node is inherited from its
// ancestors when drawn (font, colour, tint), as in the platform's view
// framework.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WidgetHost/ViewVocabulary.h"
#include "WidgetHost/WidgetFamily.h"
#include "WidgetHost/render/Typography.h"

namespace widgethost::render {

struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct DrawingNode {
  ViewType type = ViewType::column;
  std::string text;
  std::string systemName;
  bool disabled = false;
  std::optional<double> spacing;
  Alignment alignment = Alignment::center;
  double minLength = 0;
  std::optional<FontSpec> font;
  std::optional<Rgb> foreground;  // resolved for the scheme drawn
  std::optional<Rgb> tint;
  std::optional<int> lineLimit;
  std::optional<double> minimumScaleFactor;
  std::optional<Frame> frame;
  bool bordered = false;
  std::vector<DrawingNode> children;
};

struct DrawingTree {
  WidgetFamily family = WidgetFamily::systemMedium;
  ColorScheme scheme = ColorScheme::light;
  double width = 364;  // points
  double height = 170;
  double contentMargin = 16;
  Rgb background;
  DrawingNode root;
};

// Reads a VIEW document. Throws std::runtime_error naming the problem when
// the document is not a widget tree.
[[nodiscard]] DrawingTree readDrawingTree(std::string_view json);

}  // namespace widgethost::render
