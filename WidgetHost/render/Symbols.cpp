/*
 * Strokes small line icons as cairo paths, each built around a centre point and scaled by one
 * length so its proportions hold at any size. drawSymbol sets the pen once, picks a helper by name
 * and brackets the work with save and restore; the helpers rely on it for line width, caps and
 * joins, and on the caller for the source colour. symbolWidth and symbolHeight give layout the box
 * that later comes back to drawSymbol, which uses it only for centring.
 */
#include "WidgetHost/render/Symbols.h"

#include <cmath>

namespace widgethost::render {
namespace {

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // Without a new sub-path, cairo would join the current point to the first arc with a line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void arrowRight(cairo_t* cr, double cx, double cy, double s) {
  const double half = 0.42 * s;
  const double head = 0.34 * s;
  cairo_move_to(cr, cx - half, cy);
  cairo_line_to(cr, cx + half, cy);
  cairo_move_to(cr, cx + half - head, cy - head);
  cairo_line_to(cr, cx + half, cy);
  cairo_line_to(cr, cx + half - head, cy + head);
  cairo_stroke(cr);
}

// Two cards, the back one peeking out above and to the right.
void rectangleOnRectangle(cairo_t* cr, double cx, double cy, double s) {
  const double width = 0.72 * s;
  const double height = 0.54 * s;
  const double offset = 0.2 * s;
  const double radius = 0.1 * s;
  // Each card is shifted by half the offset, the front one left and down, so the pair as a whole
  // stays centred.
  const double frontX = cx - width / 2 - offset / 2;
  const double frontY = cy - height / 2 + offset / 2;
  // The back card is hidden where the front one covers it.
  cairo_save(cr);
  cairo_rectangle(cr, cx - s, cy - s, 2 * s, 2 * s);
  // Slightly more than a line width, which leaves a thin gap between the front card's outline and
  // the cut ends of the back one.
  const double gap = cairo_get_line_width(cr) * 1.2;
  cairo_rectangle(cr, frontX - gap, frontY - gap, width + 2 * gap, height + 2 * gap);
  // Under the even-odd rule the area inside both rectangles counts as outside, so the clip keeps
  // everything but the front card's box.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  roundedRectangle(cr, frontX + offset, frontY - offset, width, height, radius);
  cairo_stroke(cr);
  cairo_restore(cr);
  roundedRectangle(cr, frontX, frontY, width, height, radius);
  cairo_stroke(cr);
}

void lightbulb(cairo_t* cr, double cx, double cy, double s) {
  const double radius = 0.3 * s;
  const double bulbY = cy - 0.14 * s;
  const double neck = 0.14 * s;
  // The glass: most of a circle, opening into the neck.
  const double open = std::asin(neck / radius);
  // Angles grow clockwise from the right, so a quarter turn points down. The opening is asin(0.14
  // / 0.3), about 28 degrees to each side of it; the arc runs from the neck's left edge over the
  // top to its right edge.
  cairo_arc(cr, cx, bulbY, radius, M_PI / 2 + open, 2 * M_PI + M_PI / 2 - open);
  const double neckTop = bulbY + std::cos(open) * radius;
  cairo_line_to(cr, cx + neck, neckTop + 0.12 * s);
  cairo_move_to(cr, cx - neck, neckTop);
  cairo_line_to(cr, cx - neck, neckTop + 0.12 * s);
  cairo_stroke(cr);
  // The screw base.
  cairo_move_to(cr, cx - neck, cy + 0.3 * s);
  cairo_line_to(cr, cx + neck, cy + 0.3 * s);
  cairo_move_to(cr, cx - neck * 0.6, cy + 0.44 * s);
  cairo_line_to(cr, cx + neck * 0.6, cy + 0.44 * s);
  cairo_stroke(cr);
}

void waveform(cairo_t* cr, double cx, double cy, double s) {
  static constexpr double heights[] = {0.3, 0.62, 0.9, 0.5, 0.76, 0.36, 0.18};
  constexpr int count = sizeof heights / sizeof heights[0];
  const double step = 0.14 * s;
  // Seven bars have six steps between them, so the first stands 0.42 s left of the centre.
  const double first = cx - step * (count - 1) / 2;
  for (int i = 0; i < count; ++i) {
    const double half = heights[i] * s / 2;
    cairo_move_to(cr, first + i * step, cy - half);
    cairo_line_to(cr, first + i * step, cy + half);
  }
  cairo_stroke(cr);
}

}  // namespace

double symbolWidth(std::string_view name, double pointSize) {
  return name == "arrow.right" || name == "waveform" ? 1.1 * pointSize : pointSize;
}

double symbolHeight(double pointSize) { return pointSize; }

void drawSymbol(cairo_t* cr, std::string_view name, double x, double y, double width, double height,
                double pointSize) {
  const double cx = x + width / 2;
  const double cy = y + height / 2;
  const double s = pointSize;
  cairo_save(cr);
  // cairo_save does not cover the path, so a leftover one has to be dropped here.
  cairo_new_path(cr);
  // The floor of 0.9 takes over below roughly 8 points, where a proportional line would get too
  // faint.
  cairo_set_line_width(cr, std::max(0.9, 0.11 * s));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (name == "arrow.right") {
    arrowRight(cr, cx, cy, s);
  } else if (name == "rectangle.on.rectangle") {
    rectangleOnRectangle(cr, cx, cy, s);
  } else if (name == "lightbulb") {
    lightbulb(cr, cx, cy, s);
  } else if (name == "waveform") {
    waveform(cr, cx, cy, s);
  } else {
    cairo_arc(cr, cx, cy, 0.3 * s, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace widgethost::render
