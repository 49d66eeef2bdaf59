/*
 * Lays out a tree of nodes and paints it with cairo and Pango. Measuring answers how large a node
 * would be under an offered size; placing gives a node its final rectangle, arranges its children
 * in it and draws them. Both walk the tree recursively, handing down an Environment so that font
 * and colours reach descendants but not siblings. No size is cached: placing measures again, so a
 * change to spacing, padding or text fitting has to hold in both passes, or content lands in slots
 * of the wrong size.
 */
#include "WidgetHost/render/WidgetPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "WidgetHost/render/Symbols.h"
#include "WidgetHost/render/Typography.h"

namespace widgethost::render {
namespace {

struct Size {
  double width = 0;
  double height = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

enum class Axis { horizontal, vertical };

// What a node inherits from its ancestors.
struct Environment {
  FontSpec font;  // the default body text
  Rgb foreground;
  // Stays empty when no ancestor sets a tint; a bordered button then falls back to the foreground.
  std::optional<Rgb> tint;
};

// The stand-in system's defaults, per scheme.
constexpr Rgb primaryLight{0, 0, 0};
constexpr Rgb primaryDark{1, 1, 1};
constexpr double defaultSpacing = 8;
constexpr double buttonPaddingX = 10;
constexpr double buttonPaddingY = 4;
constexpr double buttonCornerRadius = 9;
constexpr double buttonFillOpacity = 0.15;
constexpr double disabledOpacity = 0.4;
// Used both as the divider's length in layout and as its drawn thickness, so the two stay equal.
constexpr double hairline = 0.75;

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

void roundedRectangle(cairo_t* cr, const Rect& rect, double radius) {
  // A radius above half a side would make the corner arcs overlap. A box 20 by 8 gets a radius of
  // 4 even when 9 is asked for.
  radius = std::min({radius, rect.width / 2, rect.height / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, rect.x + rect.width - radius, rect.y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, rect.x + rect.width - radius, rect.y + rect.height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, rect.x + radius, rect.y + rect.height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, rect.x + radius, rect.y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void setSource(cairo_t* cr, const Rgb& color, double alpha = 1) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
}

// Where content of `size` sits in `rect` under `alignment`.
Rect aligned(const Rect& rect, Size size, Alignment alignment) {
  // Both axes start centred and each switch then moves one of them, so `top` changes y and leaves
  // x in the middle. For a width of 40 in a rectangle at x 10 and 100 wide, centring gives 40 and
  // trailing gives 70.
  double x = rect.x + (rect.width - size.width) / 2;
  double y = rect.y + (rect.height - size.height) / 2;
  switch (alignment) {
    case Alignment::leading:
    case Alignment::topLeading:
    case Alignment::bottomLeading: x = rect.x; break;
    case Alignment::trailing:
    case Alignment::topTrailing:
    case Alignment::bottomTrailing: x = rect.x + rect.width - size.width; break;
    default: break;
  }
  switch (alignment) {
    case Alignment::top:
    case Alignment::topLeading:
    case Alignment::topTrailing: y = rect.y; break;
    case Alignment::bottom:
    case Alignment::bottomLeading:
    case Alignment::bottomTrailing: y = rect.y + rect.height - size.height; break;
    default: break;
  }
  return Rect{x, y, size.width, size.height};
}

// Draws one tree once. It borrows the cairo context, the tree and the control list, which must
// outlive it, and owns only the Pango context. A null control list means nobody wants the
// positions.
class Painter {
 public:
  Painter(cairo_t* cr, const DrawingTree& tree, PangoFontMap* fontMap,
          std::vector<PlacedControl>* controls)
      : cr_(cr),
        tree_(tree),
        context_(pango_font_map_create_context(fontMap)),
        controls_(controls) {
    // Copies the transformation and surface settings of the cairo context into the Pango one, so
    // any scaling must be set on `cr` before the Painter is built.
    pango_cairo_update_context(cr_, context_);
    configureContext(context_);
  }
  ~Painter() { g_object_unref(context_); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void paint() {
    const Rect bounds{0, 0, tree_.width, tree_.height};
    cairo_save(cr_);
    roundedRectangle(cr_, bounds, widgetCornerRadius);
    // Clipping before the background is painted rounds the corners of everything drawn until the
    // matching restore.
    cairo_clip(cr_);
    setSource(cr_, tree_.background);
    cairo_paint(cr_);

    const Environment environment{
        .font = FontSpec{.size = 17},
        .foreground = tree_.scheme == ColorScheme::dark ? primaryDark : primaryLight,
    };
    const double margin = tree_.contentMargin;
    // A margin of 16 on 364 by 170 leaves 332 by 138. A margin larger than half a side leaves an
    // empty area rather than a negative one.
    const Rect content{margin, margin, std::max(0.0, tree_.width - 2 * margin),
                       std::max(0.0, tree_.height - 2 * margin)};
    // The root lays its children out one under another, like a column.
    DrawingNode column = tree_.root;
    // The changes go to a copy, as the tree is const. Clearing the frame keeps a frame on the root
    // from shifting the content within the margins; its font and colours still apply.
    column.type = ViewType::column;
    column.alignment = Alignment::leading;
    column.spacing = 0;
    column.frame.reset();
    place(column, environment, content, Axis::vertical);
    cairo_restore(cr_);
  }

 private:
  // Takes the environment by value, so the changes made for this node leave the ancestor's copy
  // alone.
  static Environment inherit(const DrawingNode& node, Environment environment) {
    if (node.font) environment.font = *node.font;
    if (node.foreground) environment.foreground = *node.foreground;
    if (node.tint) environment.tint = *node.tint;
    return environment;
  }

  // Whether the node takes whatever length it is offered along `axis`.
  static bool isFlexible(const DrawingNode& node, Axis axis, Axis parentAxis) {
    // The order of these tests decides: a spacer ignores its frame, a fixed length beats an
    // infinite maximum, and a frame that settles nothing leaves the answer to the content.
    if (node.type == ViewType::spacer) return axis == parentAxis;
    if (node.frame) {
      const Frame& frame = *node.frame;
      const bool horizontal = axis == Axis::horizontal;
      if (horizontal ? frame.width.has_value() : frame.height.has_value()) return false;
      // Only an infinite maximum makes a node flexible. A finite one merely caps the length in
      // frameLength.
      const std::optional<double>& maximum = horizontal ? frame.maxWidth : frame.maxHeight;
      if (maximum && std::isinf(*maximum)) return true;
    }
    // A divider stretches across its parent: vertically in a row, horizontally in a column.
    if (node.type == ViewType::divider) return axis != parentAxis;
    if (node.type == ViewType::text || node.type == ViewType::symbol) return false;
    // Children are judged along this node's own axis, so a spacer makes its row stretch in width
    // but a column only in height. One stretching child is enough, and the answer passes up
    // through nested stacks.
    const Axis ownAxis = node.type == ViewType::row || node.type == ViewType::label
                             ? Axis::horizontal
                             : Axis::vertical;
    return std::any_of(node.children.begin(), node.children.end(),
                       [&](const DrawingNode& child) { return isFlexible(child, axis, ownAxis); });
  }

  // ----- Measuring: the size a node takes when offered `offer`.

  Size measure(const DrawingNode& node, const Environment& outer, Size offer, Axis parentAxis) {
    const Environment environment = inherit(node, outer);
    if (!node.frame) return measureContent(node, environment, offer, parentAxis);
    const Frame& frame = *node.frame;
    // The content is offered the length within the frame's limits, while frameLength below gets
    // the parent's offer, because an infinite maximum fills what the parent has.
    const Size inner = innerOffer(frame, offer);
    const Size content = measureContent(node, environment, inner, parentAxis);
    return Size{
        frameLength(frame.width, frame.minWidth, frame.maxWidth, offer.width, content.width),
        frameLength(frame.height, frame.minHeight, frame.maxHeight, offer.height, content.height)};
  }

  // With a minimum of 50 and a maximum of 120, an offer of 200 becomes 120 and one of 30 becomes
  // 50. An infinite maximum leaves the offer as it is.
  static Size innerOffer(const Frame& frame, Size offer) {
    const auto clampOffer = [](std::optional<double> fixed, std::optional<double> minimum,
                               std::optional<double> maximum, double offered) {
      if (fixed) return *fixed;
      double length = offered;
      if (maximum && !std::isinf(*maximum)) length = std::min(length, *maximum);
      if (minimum) length = std::max(length, *minimum);
      return length;
    };
    return Size{clampOffer(frame.width, frame.minWidth, frame.maxWidth, offer.width),
                clampOffer(frame.height, frame.minHeight, frame.maxHeight, offer.height)};
  }

  // Starts from the content, not the offer. For content of 80 offered 200, an infinite maximum
  // gives 200, a maximum of 60 gives 60 and a minimum of 100 gives 100. The minimum is applied
  // last, so it wins over a smaller maximum.
  static double frameLength(std::optional<double> fixed, std::optional<double> minimum,
                            std::optional<double> maximum, double offered, double content) {
    if (fixed) return *fixed;
    double length = content;
    if (maximum && std::isinf(*maximum)) length = std::max(length, offered);
    if (maximum && !std::isinf(*maximum)) length = std::min(length, *maximum);
    if (minimum) length = std::max(length, *minimum);
    return length;
  }

  Size measureContent(const DrawingNode& node, const Environment& environment, Size offer,
                      Axis parentAxis) {
    switch (node.type) {
      case ViewType::text: {
        // Measures with the same layout drawText builds, so shrinking and line breaks follow the
        // same rules in both passes.
        const Layout layout = textLayout(node, environment, offer.width);
        return layoutSize(layout.get(), offer.width);
      }
      case ViewType::symbol:
        return Size{symbolWidth(node.systemName, environment.font.size),
                    symbolHeight(environment.font.size)};
      case ViewType::spacer:
        // Only the minimum is reported here; arrange adds the spacer's share of the free length.
        return parentAxis == Axis::horizontal ? Size{node.minLength, 0} : Size{0, node.minLength};
      case ViewType::divider:
        // In a column it reports the full offered width, which measureStack leaves out so that the
        // line does not widen the column.
        return parentAxis == Axis::horizontal ? Size{hairline, 0} : Size{offer.width, hairline};
      case ViewType::button: return measureButton(node, environment, offer);
      case ViewType::link: return measureStack(node, environment, offer, Axis::vertical);
      case ViewType::label: {
        DrawingNode row = labelRow(node, environment);
        return measureStack(row, environment, offer, Axis::horizontal);
      }
      case ViewType::row: return measureStack(node, environment, offer, Axis::horizontal);
      case ViewType::column:
      case ViewType::widget: return measureStack(node, environment, offer, Axis::vertical);
    }
    return Size{};
  }

  Size measureButton(const DrawingNode& node, const Environment& environment, Size offer) {
    if (!node.bordered) return measureStack(node, environment, offer, Axis::vertical);
    // Padding comes off the offer before the label is measured and is added back after, so a label
    // of 40 by 20 makes a button of 60 by 28.
    const Size inner{std::max(0.0, offer.width - 2 * buttonPaddingX),
                     std::max(0.0, offer.height - 2 * buttonPaddingY)};
    const Size label =
        measureStack(node, buttonLabelEnvironment(node, environment), inner, Axis::vertical);
    return Size{label.width + 2 * buttonPaddingX, label.height + 2 * buttonPaddingY};
  }

  // A label is a symbol and a title side by side.
  static DrawingNode labelRow(const DrawingNode& node, const Environment& environment) {
    DrawingNode row;
    row.type = ViewType::row;
    row.alignment = Alignment::center;
    // At 17 points the gap is 6.8 rounded to 7. The row needs no font or colour of its own, since
    // the environment passed along with it already includes the label's.
    row.spacing = std::round(environment.font.size * 0.4);
    row.children = node.children;
    return row;
  }

  // The tint replaces even a foreground set on the button itself. A colour set on a child still
  // wins, because it is applied later, when that child inherits.
  static Environment buttonLabelEnvironment(const DrawingNode& node, Environment environment) {
    if (node.bordered && environment.tint) environment.foreground = *environment.tint;
    return environment;
  }

  // A spacing of 0 is honoured; only an unset one becomes 8.
  static double spacingOf(const DrawingNode& node) { return node.spacing.value_or(defaultSpacing); }

  // The lengths of a stack's children along its axis, given `length` to
  // share: rigid children first, in order, each offered what is left; the
  // flexible ones then split the remainder evenly.
  std::vector<Size> arrange(const DrawingNode& stack, const Environment& environment, Size offer,
                            Axis axis) {
    const std::vector<DrawingNode>& children = stack.children;
    std::vector<Size> sizes(children.size());
    // The test for no children matters because size() - 1 is unsigned and would wrap to a huge
    // number.
    const double spacing = children.empty() ? 0 : spacingOf(stack) * (children.size() - 1);
    const auto along = [axis](Size size) {
      return axis == Axis::horizontal ? size.width : size.height;
    };
    const auto make = [axis](double main, double cross) {
      return axis == Axis::horizontal ? Size{main, cross} : Size{cross, main};
    };
    const double total = along(offer);
    const double cross = axis == Axis::horizontal ? offer.height : offer.width;

    // A row offered 100 with a spacing of 8 and children of 17 and 30 plus a spacer starts with 84
    // to share. The rigid children leave 67 and then 37, and the spacer takes the 37.
    double remaining = std::max(0.0, total - spacing);
    std::vector<std::size_t> flexible;
    double flexibleMinimum = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (isFlexible(children[i], axis, axis)) {
        flexible.push_back(i);
        // The spacers' minimum lengths are held back from what rigid children are offered, but
        // stay in `remaining` for the split below.
        if (children[i].type == ViewType::spacer) flexibleMinimum += children[i].minLength;
        continue;
      }
      // Earlier children get the first claim on the length, so it is the later text that wraps,
      // shrinks or is cut when space runs short.
      sizes[i] = measure(children[i], environment,
                         make(std::max(0.0, remaining - flexibleMinimum), cross), axis);
      // A child larger than its offer leaves zero for the rest, not a negative length.
      remaining = std::max(0.0, remaining - along(sizes[i]));
    }
    if (!flexible.empty()) {
      const double share = remaining / static_cast<double>(flexible.size());
      for (const std::size_t i : flexible) {
        Size size = measure(children[i], environment, make(share, cross), axis);
        // A spacer may exceed its share to keep its minimum; other flexible children get exactly
        // the share, whatever their content measures.
        const double length =
            children[i].type == ViewType::spacer ? std::max(share, children[i].minLength) : share;
        size = make(length, axis == Axis::horizontal ? size.height : size.width);
        sizes[i] = size;
      }
    }
    return sizes;
  }

  Size measureStack(const DrawingNode& stack, const Environment& outer, Size offer, Axis axis) {
    const Environment environment = outer;
    // An empty stack takes no space, and returning here keeps size() - 1 below from wrapping.
    if (stack.children.empty()) return Size{};
    const std::vector<Size> sizes = arrange(stack, environment, offer, axis);
    double main = spacingOf(stack) * (sizes.size() - 1);
    double cross = 0;
    bool stretches = false;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const DrawingNode& child = stack.children[i];
      const bool flexible = isFlexible(child, axis, axis);
      stretches = stretches || flexible;
      main += axis == Axis::horizontal ? sizes[i].width : sizes[i].height;
      if (child.type == ViewType::divider) continue;  // it stretches to the others
      cross = std::max(cross, axis == Axis::horizontal ? sizes[i].height : sizes[i].width);
    }
    if (axis == Axis::horizontal) {
      // A stack with a stretching child claims at least the whole offer along its axis, while a
      // rigid one stays as long as its content.
      if (stretches) main = std::max(main, offer.width);
      return Size{main, cross};
    }
    if (stretches) main = std::max(main, offer.height);
    return Size{cross, main};
  }

  // ----- Text.

  // The font of a text, shrunk where a one-line text may shrink to fit.
  Layout textLayout(const DrawingNode& node, const Environment& environment, double width) {
    Layout layout(pango_layout_new(context_));
    pango_layout_set_text(layout.get(), node.text.c_str(), static_cast<int>(node.text.size()));
    FontSpec font = environment.font;
    const auto apply = [&](const FontSpec& spec) {
      const FontDescription description = fontDescription(spec);
      pango_layout_set_font_description(layout.get(), description.get());
    };
    apply(font);
    // An unset limit becomes 0, which wraps without a limit; 1 takes the shrinking branch and
    // larger values wrap up to that many lines.
    const int limit = node.lineLimit.value_or(0);
    if (limit == 1) {
      // One line: shrink first, then cut with an ellipsis.
      pango_layout_set_width(layout.get(), -1);
      // Wrapping is off at this point, so this is the width the text would like on a single line.
      const double natural = layoutSize(layout.get(), -1).width;
      if (natural > width && node.minimumScaleFactor && natural > 0) {
        // For a natural width of 200 in a slot of 150, a minimum factor of 0.5 gives a scale of
        // 0.75 and the text fits. A minimum of 0.8 stops the shrinking there, leaving about 160,
        // which the ellipsis below then cuts.
        const double scale = std::max(*node.minimumScaleFactor, width / natural);
        font.size = environment.font.size * scale;
        apply(font);
      }
      // Measured again because the font may have changed; the slack of 0.01 keeps floating-point
      // noise from cutting text that fits.
      if (layoutSize(layout.get(), -1).width > width + 0.01) {
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
      }
      return layout;
    }
    pango_layout_set_width(layout.get(), static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
    // Breaks between words where it can, and inside a word only when the word alone is wider than
    // the line.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    if (limit > 1) {
      // Pango reads a negative height as a number of lines per paragraph, and it takes effect only
      // with ellipsizing turned on.
      pango_layout_set_height(layout.get(), -limit);
      pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
    return layout;
  }

  static Size layoutSize(PangoLayout* layout, double maximumWidth) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double width = static_cast<double>(logical.x + logical.width) / PANGO_SCALE;
    // A negative maximum means no cap, which is how the one-line branch asks for the natural
    // width.
    if (maximumWidth >= 0) width = std::min(width, maximumWidth);
    // Rounds up to quarter points, so 30.1 becomes 30.25. Rounding down could leave a slot
    // narrower than its text and force another line break.
    return Size{std::ceil(width * 4) / 4, std::ceil(logical.height / double(PANGO_SCALE) * 4) / 4};
  }

  // ----- Placing and drawing.

  void place(const DrawingNode& node, const Environment& outer, const Rect& rect, Axis parentAxis) {
    const Environment environment = inherit(node, outer);
    if (!node.frame) {
      placeContent(node, environment, rect, parentAxis);
      return;
    }
    // The rectangle is the size of the frame, which can be larger than the content, so the content
    // is measured again to align it inside.
    const Size content = measureContent(
        node, environment, innerOffer(*node.frame, Size{rect.width, rect.height}), parentAxis);
    const Size fitted{std::min(content.width, rect.width), std::min(content.height, rect.height)};
    // Content that reaches to infinity fills the frame; the rest sits by the
    // frame's alignment.
    Size placed = fitted;
    if (isFlexibleContent(node, Axis::horizontal, parentAxis)) placed.width = rect.width;
    if (isFlexibleContent(node, Axis::vertical, parentAxis)) placed.height = rect.height;
    placeContent(node, environment, aligned(rect, placed, node.frame->alignment), parentAxis);
  }

  // The frame is removed from a copy because its infinite maximum would itself answer yes. A text
  // with an infinite maximum width has a stretching frame but rigid content, so the frame's
  // alignment decides where the text sits.
  static bool isFlexibleContent(const DrawingNode& node, Axis axis, Axis parentAxis) {
    DrawingNode bare = node;
    bare.frame.reset();
    return bare.type != ViewType::spacer && isFlexible(bare, axis, parentAxis);
  }

  void placeContent(const DrawingNode& node, const Environment& environment, const Rect& rect,
                    Axis parentAxis) {
    // Recorded before the content is drawn, so an outer control precedes the ones nested in it.
    // For a node with a frame this is the rectangle of the placed content, not of the frame.
    if (controls_ != nullptr && (node.type == ViewType::button || node.type == ViewType::link)) {
      controls_->push_back({node.type, rect.x, rect.y, rect.width, rect.height});
    }
    switch (node.type) {
      case ViewType::text: drawText(node, environment, rect); return;
      case ViewType::symbol:
        // Set without a save, which is fine because text, dividers and button fills set their own
        // source before painting.
        setSource(cr_, environment.foreground);
        drawSymbol(cr_, node.systemName, rect.x, rect.y, rect.width, rect.height,
                   environment.font.size);
        return;
      case ViewType::spacer: return;
      case ViewType::divider: drawDivider(rect, parentAxis); return;
      case ViewType::button: drawButton(node, environment, rect); return;
      case ViewType::link: placeStack(node, environment, rect, Axis::vertical); return;
      case ViewType::label:
        placeStack(labelRow(node, environment), environment, rect, Axis::horizontal);
        return;
      case ViewType::row: placeStack(node, environment, rect, Axis::horizontal); return;
      case ViewType::column:
      case ViewType::widget: placeStack(node, environment, rect, Axis::vertical); return;
    }
  }

  void placeStack(const DrawingNode& stack, const Environment& environment, const Rect& rect,
                  Axis axis) {
    if (stack.children.empty()) return;
    // Arranges again with the final rectangle, which can differ from the size offered while
    // measuring.
    const std::vector<Size> sizes =
        arrange(stack, environment, Size{rect.width, rect.height}, axis);
    const double spacing = spacingOf(stack);
    // Children that do not fill the stack sit by its alignment: rows align
    // vertically, columns horizontally; links and labels centre.
    double offset = 0;
    const bool isRow = axis == Axis::horizontal;
    for (std::size_t i = 0; i < stack.children.size(); ++i) {
      const DrawingNode& child = stack.children[i];
      Size size = sizes[i];
      Rect slot;
      if (isRow) {
        const double height =
            child.type == ViewType::divider || isFlexible(child, Axis::vertical, axis)
                ? rect.height
                : std::min(size.height, rect.height);
        // In a row 40 high, a child 16 high sits 12 down when centred and 24 down at the bottom.
        // Alignments other than top and bottom leave it centred.
        double y = rect.y + (rect.height - height) / 2;
        if (stack.alignment == Alignment::top) y = rect.y;
        if (stack.alignment == Alignment::bottom) y = rect.y + rect.height - height;
        slot = Rect{rect.x + offset, y, size.width, height};
        offset += size.width + spacing;
      } else {
        const double width = isFlexible(child, Axis::horizontal, axis)
                                 ? rect.width
                                 : std::min(size.width, rect.width);
        double x = rect.x + (rect.width - width) / 2;
        if (stack.alignment == Alignment::leading) x = rect.x;
        if (stack.alignment == Alignment::trailing) x = rect.x + rect.width - width;
        slot = Rect{x, rect.y + offset, width, size.height};
        // Children that need more than the rectangle run on past its end; a stack sets no clip, so
        // only the widget's rounded outline cuts them.
        offset += size.height + spacing;
      }
      place(child, environment, slot, axis);
    }
  }

  void drawText(const DrawingNode& node, const Environment& environment, const Rect& rect) {
    // Built for the final slot width, so a one-line text is fitted afresh if its slot came out
    // narrower than the width measured.
    const Layout layout = textLayout(node, environment, rect.width);
    const Size size = layoutSize(layout.get(), rect.width);
    cairo_save(cr_);
    setSource(cr_, environment.foreground);
    // Text sits at the top of its slot when the slot is taller (a frame
    // places it by its own alignment before this point).
    cairo_move_to(cr_, rect.x, rect.y + std::max(0.0, (rect.height - size.height) / 2));
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
  }

  void drawDivider(const Rect& rect, Axis parentAxis) {
    const Rgb line = tree_.scheme == ColorScheme::dark ? Rgb{1, 1, 1} : Rgb{0.24, 0.24, 0.26};
    cairo_save(cr_);
    setSource(cr_, line, tree_.scheme == ColorScheme::dark ? 0.16 : 0.18);
    if (parentAxis == Axis::horizontal) {
      cairo_rectangle(cr_, rect.x + (rect.width - hairline) / 2, rect.y, hairline, rect.height);
    } else {
      cairo_rectangle(cr_, rect.x, rect.y + (rect.height - hairline) / 2, rect.width, hairline);
    }
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void drawButton(const DrawingNode& node, const Environment& environment, const Rect& rect) {
    cairo_save(cr_);
    // A disabled button is drawn into a group and faded as one picture at the end. Fading each
    // part separately would let the fill show through the label.
    if (node.disabled) cairo_push_group(cr_);
    Rect inner = rect;
    if (node.bordered) {
      // Without a tint the fill takes the foreground colour, which is also the label's colour in
      // that case.
      const Rgb tint = environment.tint.value_or(environment.foreground);
      roundedRectangle(cr_, rect, buttonCornerRadius);
      setSource(cr_, tint, buttonFillOpacity);
      cairo_fill(cr_);
      inner = Rect{rect.x + buttonPaddingX, rect.y + buttonPaddingY,
                   std::max(0.0, rect.width - 2 * buttonPaddingX),
                   std::max(0.0, rect.height - 2 * buttonPaddingY)};
    }
    const Environment label = buttonLabelEnvironment(node, environment);
    // The label is centred in the button.
    DrawingNode content = node;
    // placeStack reads the alignment from the node it is given, so the centring is set on a copy.
    // Calling placeStack directly, not place, keeps the button from being recorded and drawn a
    // second time.
    content.type = ViewType::column;
    content.alignment = Alignment::center;
    content.frame.reset();
    // Measured first because placeStack starts at the top of its rectangle; the label is centred
    // vertically by passing a rectangle of its own height.
    const Size size = measureStack(content, label, Size{inner.width, inner.height}, Axis::vertical);
    placeStack(
        content, label,
        aligned(inner, Size{std::min(size.width, inner.width), std::min(size.height, inner.height)},
                Alignment::center),
        Axis::vertical);
    if (node.disabled) {
      // The group becomes the source and is painted once at the reduced opacity; this pop must
      // match the push above under the same condition.
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, disabledOpacity);
    }
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  const DrawingTree& tree_;
  PangoContext* context_;
  std::vector<PlacedControl>* controls_;
};

}  // namespace

void paintWidget(cairo_t* cr, const DrawingTree& tree, std::vector<PlacedControl>* controls) {
  // A font map of our own, released with the drawing: the process-wide
  // default one would keep every font it opened for the life of the process.
  PangoFontMap* fontMap = pango_cairo_font_map_new();
  // The temporary Painter ends with this statement and releases its Pango context before the font
  // map is let go.
  Painter(cr, tree, fontMap, controls).paint();
  g_object_unref(fontMap);
}

}  // namespace widgethost::render
