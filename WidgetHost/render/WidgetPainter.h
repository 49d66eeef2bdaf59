// Lays out and draws a widget's view tree with cairo and pango, after the
// platform's stacking rules in simplified form: stacks offer their children
// the space left, spacers and frames reaching to infinity share what remains,
// text wraps to its line limit (ending in an ellipsis) or, on one line,
// shrinks down to its minimum scale factor before it is cut.
#pragma once

#include <cairo.h>

#include <vector>

#include "WidgetHost/render/DrawingTree.h"

namespace widgethost::render {

// Where a button or a link was drawn, in points from the widget's top-left
// corner: what a host needs to make the picture tappable.
struct PlacedControl {
  ViewType type = ViewType::button;  // button or link
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Draws `tree` on `cr`, whose user space is in points with the widget's
// top-left corner at the origin: the rounded container filled with the
// background, then the content inside the content margin. Outside the
// rounded corners nothing is drawn. When `controls` is given, every button
// and link drawn is appended to it, in the order of a depth-first walk of
// the tree (a node before its children).
void paintWidget(cairo_t* cr, const DrawingTree& tree,
                 std::vector<PlacedControl>* controls = nullptr);

// The corner radius of the widget's container, in points.
inline constexpr double widgetCornerRadius = 22;

}  // namespace widgethost::render
