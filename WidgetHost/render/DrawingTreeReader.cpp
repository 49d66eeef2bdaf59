// Reading the VIEW document. Keys the drawing does not use (intents, URLs,
// accessibility) are skipped; unknown keys are ignored so that the view can
// grow without breaking the module.
#include <simdjson.h>

#include <stdexcept>
#include <string>

#include "WidgetHost/render/DrawingTree.h"

namespace widgethost::render {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

[[noreturn]] void fail(const std::string& problem) {
  throw std::runtime_error("invalid view: " + problem);
}

std::optional<std::string_view> stringAt(object node, std::string_view key) {
  std::string_view value;
  if (node[key].get_string().get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
}

// Points, or `unbounded` for "infinity".
std::optional<double> numberAt(object node, std::string_view key) {
  element value;
  if (node[key].get(value) != simdjson::SUCCESS) return std::nullopt;
  double number = 0;
  if (value.get_double().get(number) == simdjson::SUCCESS) return number;
  std::int64_t integer = 0;
  if (value.get_int64().get(integer) == simdjson::SUCCESS) return static_cast<double>(integer);
  std::uint64_t natural = 0;
  if (value.get_uint64().get(natural) == simdjson::SUCCESS) return static_cast<double>(natural);
  std::string_view text;
  if (value.get_string().get(text) == simdjson::SUCCESS && text == "infinity") return unbounded;
  fail(std::string(key) + ": expected a number");
}

std::optional<Rgb> colorAt(object node, std::string_view key) {
  const std::optional<std::string_view> text = stringAt(node, key);
  if (!text) return std::nullopt;
  std::optional<Rgb> color = parseHexColor(*text);
  if (!color) fail(std::string(key) + ": expected #RRGGBB");
  return color;
}

NodeType nodeType(std::string_view name) {
  static constexpr std::pair<std::string_view, NodeType> names[] = {
      {"widget", NodeType::widget},  {"row", NodeType::row},       {"column", NodeType::column},
      {"text", NodeType::text},      {"symbol", NodeType::symbol}, {"label", NodeType::label},
      {"link", NodeType::link},      {"button", NodeType::button}, {"spacer", NodeType::spacer},
      {"divider", NodeType::divider}};
  for (const auto& [text, type] : names) {
    if (text == name) return type;
  }
  fail("unknown node type \"" + std::string(name) + "\"");
}

Align alignment(std::string_view name) {
  static constexpr std::pair<std::string_view, Align> names[] = {
      {"center", Align::center},
      {"leading", Align::leading},
      {"trailing", Align::trailing},
      {"top", Align::top},
      {"bottom", Align::bottom},
      {"topLeading", Align::topLeading},
      {"topTrailing", Align::topTrailing},
      {"bottomLeading", Align::bottomLeading},
      {"bottomTrailing", Align::bottomTrailing}};
  for (const auto& [text, value] : names) {
    if (text == name) return value;
  }
  return Align::center;
}

Weight weight(std::string_view name) {
  if (name == "medium") return Weight::medium;
  if (name == "semibold") return Weight::semibold;
  if (name == "bold") return Weight::bold;
  return Weight::regular;
}

FontSpec font(object spec) {
  FontSpec result;
  if (const auto style = stringAt(spec, "textStyle")) {
    if (const auto styled = textStyleFont(*style)) result = *styled;
  }
  if (const auto size = numberAt(spec, "size")) result.size = *size;
  if (const auto name = stringAt(spec, "weight")) result.weight = weight(*name);
  result.rounded = stringAt(spec, "design") == "rounded";
  if (!(result.size > 0 && result.size < 1000)) fail("font.size out of range");
  return result;
}

FrameSpec frame(object spec) {
  FrameSpec result{
      .width = numberAt(spec, "width"),
      .minWidth = numberAt(spec, "minWidth"),
      .maxWidth = numberAt(spec, "maxWidth"),
      .height = numberAt(spec, "height"),
      .minHeight = numberAt(spec, "minHeight"),
      .maxHeight = numberAt(spec, "maxHeight"),
  };
  if (const auto name = stringAt(spec, "alignment")) result.alignment = alignment(*name);
  return result;
}

DrawingNode readNode(element value, int depth) {
  // The widget's tree is a handful of levels deep; a bound keeps a hostile
  // document from exhausting the stack.
  if (depth > 64) fail("nested too deeply");
  object node;
  if (value.get_object().get(node) != simdjson::SUCCESS) fail("a node is not an object");
  const std::optional<std::string_view> type = stringAt(node, "type");
  if (!type) fail("a node has no type");

  DrawingNode result;
  result.type = nodeType(*type);
  if (const auto text = stringAt(node, "text")) result.text = *text;
  if (const auto name = stringAt(node, "systemName")) result.systemName = *name;
  bool disabled = false;
  if (node["disabled"].get_bool().get(disabled) == simdjson::SUCCESS) result.disabled = disabled;
  result.spacing = numberAt(node, "spacing");
  if (const auto name = stringAt(node, "alignment")) result.alignment = alignment(*name);
  if (const auto length = numberAt(node, "minLength")) result.minLength = *length;
  object spec;
  if (node["font"].get_object().get(spec) == simdjson::SUCCESS) result.font = font(spec);
  result.foreground = colorAt(node, "color");
  result.tint = colorAt(node, "tint");
  if (const auto limit = numberAt(node, "lineLimit")) {
    if (*limit >= 1 && *limit <= 1000) result.lineLimit = static_cast<int>(*limit);
  }
  if (const auto factor = numberAt(node, "minimumScaleFactor")) {
    if (*factor > 0 && *factor <= 1) result.minimumScaleFactor = *factor;
  }
  if (node["frame"].get_object().get(spec) == simdjson::SUCCESS) result.frame = frame(spec);
  result.bordered = stringAt(node, "buttonStyle") == "bordered";

  simdjson::dom::array children;
  if (node["children"].get_array().get(children) == simdjson::SUCCESS) {
    for (element child : children) result.children.push_back(readNode(child, depth + 1));
  }
  return result;
}

}  // namespace

std::optional<Rgb> parseHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  double components[3];
  for (int i = 0; i < 3; ++i) {
    const int high = digit(text[1 + 2 * i]);
    const int low = digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    components[i] = (high * 16 + low) / 255.0;
  }
  return Rgb{components[0], components[1], components[2]};
}

DrawingTree readDrawingTree(std::string_view json) {
  simdjson::dom::parser parser;
  element root;
  if (const auto error = parser.parse(json.data(), json.size()).get(root)) {
    throw std::runtime_error(std::string("invalid view JSON: ") + simdjson::error_message(error));
  }
  DrawingTree tree;
  tree.root = readNode(root, 0);
  if (tree.root.type != NodeType::widget) fail("the root is not a widget");

  object widget = root.get_object().value_unsafe();
  tree.family = stringAt(widget, "family") == "systemSmall" ? Family::small : Family::medium;
  tree.scheme = stringAt(widget, "scheme") == "dark" ? Scheme::dark : Scheme::light;
  tree.width = tree.family == Family::small ? 170 : 364;
  tree.height = 170;
  if (const auto width = numberAt(widget, "width")) tree.width = *width;
  if (const auto height = numberAt(widget, "height")) tree.height = *height;
  if (!(tree.width >= 1 && tree.width <= 2000 && tree.height >= 1 && tree.height <= 2000)) {
    fail("widget size out of range");
  }
  if (const auto margin = numberAt(widget, "contentMargin")) {
    tree.contentMargin = std::max(0.0, *margin);
  }
  tree.background = tree.scheme == Scheme::dark ? Rgb{0.11, 0.15, 0.17} : Rgb{0.96, 0.98, 0.95};
  if (const auto background = colorAt(widget, "background")) tree.background = *background;
  return tree;
}

}  // namespace widgethost::render
