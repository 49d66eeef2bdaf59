// Reading the VIEW document through its declaration (ViewDocument.h). Keys
// the drawing does not use (intents, URLs, accessibility) are read and left.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "WidgetHost/ViewDocument.h"
#include "WidgetHost/render/DrawingTree.h"

namespace widgethost::render {
namespace {

// Every structural problem in a decoded document leaves through here, so callers can rely on one
// exception type and one prefix.
[[noreturn]] void fail(const std::string& problem) {
  throw std::runtime_error("invalid view: " + problem);
}

// Cairo takes channels from 0 to 1, so a stored 51 becomes 0.2.
Rgb rgb(const Color& color) {
  return Rgb{color.red / 255.0, color.green / 255.0, color.blue / 255.0};
}

// An unset colour stays unset, which lets the painter keep the ancestor's colour for this node.
std::optional<Rgb> rgb(const std::optional<Color>& color) {
  if (!color) return std::nullopt;
  return rgb(*color);
}

// Moves the strings out of `element`, so the caller must not read its text afterwards. Children
// are converted recursively and keep their order, which is also their layout order.
DrawingNode drawingNode(ViewElement& element) {
  DrawingNode node;
  node.type = element.type;
  if (element.text) node.text = std::move(*element.text);
  if (element.systemName) node.systemName = std::move(*element.systemName);
  node.disabled = element.disabled.value_or(false);
  node.spacing = element.spacing;
  node.alignment = element.alignment.value_or(Alignment::center);
  node.minLength = element.minLength.value_or(0);
  if (element.font) {
    const Font& font = *element.font;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(font.size > 0 && font.size < 1000)) fail("font.size out of range");
    node.font = FontSpec{
        .size = font.size, .weight = font.weight, .rounded = font.design == FontDesign::rounded};
  }
  node.foreground = rgb(element.color);
  node.tint = rgb(element.tint);
  // A limit outside 1 to 1000 is dropped rather than refused, and the text then wraps without a
  // limit. The check comes before the cast so the value fits an int.
  if (element.lineLimit && *element.lineLimit >= 1 && *element.lineLimit <= 1000) {
    node.lineLimit = static_cast<int>(*element.lineLimit);
  }
  if (const auto factor = element.minimumScaleFactor; factor && *factor > 0 && *factor <= 1) {
    node.minimumScaleFactor = *factor;
  }
  node.frame = element.frame;
  node.bordered = element.buttonStyle == ButtonStyle::bordered;
  if (element.children) {
    node.children.reserve(element.children->nodes.size());
    for (ViewElement& child : element.children->nodes) node.children.push_back(drawingNode(child));
  }
  return node;
}

}  // namespace

// Syntax errors and errors of shape are caught separately because only the first gets the "invalid
// view JSON" prefix.
DrawingTree readDrawingTree(std::string_view json) {
  lc::json::Element document;
  try {
    document = lc::json::parse(json);
  } catch (const lc::json::DecodingError& error) {
    throw std::runtime_error(std::string("invalid view JSON: ") + error.what());
  }
  ViewElement root;
  try {
    root = lc::json::read<ViewElement>(document);
  } catch (const lc::json::DecodingError& error) {
    fail(error.what());
  }
  if (root.type != ViewType::widget) fail("the root is not a widget");

  DrawingTree tree;
  tree.family = root.family.value_or(WidgetFamily::systemMedium);
  tree.scheme = root.scheme.value_or(ColorScheme::light);
  // The family has to be settled first, since it picks the default width.
  tree.width = root.width.value_or(tree.family == WidgetFamily::systemSmall ? 170 : 364);
  tree.height = root.height.value_or(170);
  // These bounds also cap the bitmap's size: 2000 points become 6000 pixels a side.
  if (!(tree.width >= 1 && tree.width <= 2000 && tree.height >= 1 && tree.height <= 2000)) {
    fail("widget size out of range");
  }
  if (root.contentMargin) tree.contentMargin = std::max(0.0, *root.contentMargin);
  tree.background = root.background                    ? rgb(*root.background)
                    : tree.scheme == ColorScheme::dark ? Rgb{0.11, 0.15, 0.17}
                                                       : Rgb{0.96, 0.98, 0.95};
  // The root is read as an ordinary node too, so its font and colours reach the whole tree. This
  // comes last because it empties the root's strings.
  tree.root = drawingNode(root);
  return tree;
}

}  // namespace widgethost::render
