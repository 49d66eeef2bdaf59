// The view tree as the drawing module sees it: the widget's VIEW document
// (WidgetHost/RenderModule.h) read into plain values, colours already
// resolved for the scheme being drawn. Style left unset on a node is inherited from its ancestors
// when drawn (font, colour, tint), as in the platform's view framework.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WidgetHost/render/Typography.h"

namespace widgethost::render {

struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const Rgb&) const = default;
};

enum class NodeType { widget, row, column, text, symbol, label, link, button, spacer, divider };

enum class Align {
  center,
  leading,
  trailing,
  top,
  bottom,
  topLeading,
  topTrailing,
  bottomLeading,
  bottomTrailing
};

inline constexpr double unbounded = std::numeric_limits<double>::infinity();

struct FrameSpec {
  std::optional<double> width;
  std::optional<double> minWidth;
  std::optional<double> maxWidth;
  std::optional<double> height;
  std::optional<double> minHeight;
  std::optional<double> maxHeight;
  Align alignment = Align::center;
};

struct DrawingNode {
  NodeType type = NodeType::column;
  std::string text;
  std::string systemName;
  bool disabled = false;
  std::optional<double> spacing;
  Align alignment = Align::center;
  double minLength = 0;
  std::optional<FontSpec> font;
  std::optional<Rgb> foreground;  // resolved for the scheme drawn
  std::optional<Rgb> tint;
  std::optional<int> lineLimit;
  std::optional<double> minimumScaleFactor;
  std::optional<FrameSpec> frame;
  bool bordered = false;
  std::vector<DrawingNode> children;
};

enum class Family { small, medium };
enum class Scheme { light, dark };

struct DrawingTree {
  Family family = Family::medium;
  Scheme scheme = Scheme::light;
  double width = 364;  // points
  double height = 170;
  double contentMargin = 16;
  Rgb background;
  DrawingNode root;
};

// Reads a VIEW document. Throws std::runtime_error naming the problem when
// the document is not a widget tree.
[[nodiscard]] DrawingTree readDrawingTree(std::string_view json);

// "#RRGGBB" as fractions of 1; nothing when malformed.
[[nodiscard]] std::optional<Rgb> parseHexColor(std::string_view text);

}  // namespace widgethost::render
