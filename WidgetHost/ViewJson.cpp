#include "WidgetHost/ViewJson.h"

#include <cmath>
#include <string_view>

#include "LearningCore/foundation/JsonWriter.h"

namespace widgethost {
namespace {

std::string_view typeName(ViewType type) {
  switch (type) {
    case ViewType::widget: return "widget";
    case ViewType::row: return "row";
    case ViewType::column: return "column";
    case ViewType::text: return "text";
    case ViewType::symbol: return "symbol";
    case ViewType::label: return "label";
    case ViewType::link: return "link";
    case ViewType::button: return "button";
    case ViewType::spacer: return "spacer";
    case ViewType::divider: return "divider";
  }
  return "column";
}

std::string_view alignmentName(Alignment alignment) {
  switch (alignment) {
    case Alignment::center: return "center";
    case Alignment::leading: return "leading";
    case Alignment::trailing: return "trailing";
    case Alignment::top: return "top";
    case Alignment::bottom: return "bottom";
    case Alignment::topLeading: return "topLeading";
    case Alignment::topTrailing: return "topTrailing";
    case Alignment::bottomLeading: return "bottomLeading";
    case Alignment::bottomTrailing: return "bottomTrailing";
  }
  return "center";
}

std::string_view weightName(FontWeight weight) {
  switch (weight) {
    case FontWeight::regular: return "regular";
    case FontWeight::medium: return "medium";
    case FontWeight::semibold: return "semibold";
    case FontWeight::bold: return "bold";
  }
  return "regular";
}

// The view's own shapes over the foundation's writer: every member is a
// named field, and the frame's unbounded lengths are written as "infinity".
class Out {
 public:
  explicit Out(std::string& out) : writer_(out) {}

  void begin() { writer_.beginObject(); }
  void end() { writer_.endObject(); }
  void beginArray(std::string_view name) {
    writer_.key(name);
    writer_.beginArray();
  }
  void endArray() { writer_.endArray(); }
  void key(std::string_view name) { writer_.key(name); }
  void string(std::string_view name, std::string_view text) {
    writer_.key(name);
    writer_.value(text);
  }
  void boolean(std::string_view name, bool flag) {
    writer_.key(name);
    writer_.value(flag);
  }
  void number(std::string_view name, double value) {
    writer_.key(name);
    if (std::isinf(value)) {
      writer_.value("infinity");
    } else {
      writer_.value(value);
    }
  }
  void optionalText(std::string_view name, const std::optional<std::string>& text) {
    writer_.key(name);
    if (text) {
      writer_.value(*text);
    } else {
      writer_.null();
    }
  }

 private:
  lc::json::Writer writer_;
};

void writeFrame(Out& out, const Frame& frame) {
  out.key("frame");
  out.begin();
  const auto dimension = [&](std::string_view name, const std::optional<double>& value) {
    if (value) out.number(name, *value);
  };
  dimension("width", frame.width);
  dimension("minWidth", frame.minWidth);
  dimension("maxWidth", frame.maxWidth);
  dimension("height", frame.height);
  dimension("minHeight", frame.minHeight);
  dimension("maxHeight", frame.maxHeight);
  out.string("alignment", alignmentName(frame.alignment));
  out.end();
}

void writeNode(Out& out, const ViewNode& node, ColorScheme scheme) {
  out.begin();
  out.string("type", typeName(node.type));
  if (node.type == ViewType::widget) {
    out.string("family", name(node.family));
    out.string("scheme", name(node.scheme));
    const PointSize size = displaySize(node.family);
    out.number("width", size.width);
    out.number("height", size.height);
    out.number("contentMargin", 16);
    if (node.containerBackground) {
      out.string("background", node.containerBackground->resolved(scheme).hex());
    }
    out.string("url", node.url);
    if (node.contentTransitionsDisabled) out.string("contentTransition", "identity");
    if (node.animationsDisabled) out.string("animation", "none");
  }
  if (node.type == ViewType::text) out.string("text", node.text);
  if (node.type == ViewType::symbol) out.string("systemName", node.systemName);
  if (node.type == ViewType::link) out.string("url", node.url);
  if (node.type == ViewType::button) {
    out.key("intent");
    out.begin();
    if (node.intent) {
      for (const IntentParameter* parameter : node.intent->parameters()) {
        out.optionalText(parameter->name(), parameter->value());
      }
    }
    out.end();
    out.boolean("disabled", node.disabled);
  }
  if (node.type == ViewType::row || node.type == ViewType::column) {
    out.string("alignment", alignmentName(node.alignment));
    if (node.spacing) out.number("spacing", *node.spacing);
  }
  if (node.type == ViewType::spacer && node.minLength) out.number("minLength", *node.minLength);

  const ViewStyle& style = node.style;
  if (style.font) {
    out.key("font");
    out.begin();
    out.number("size", style.font->size);
    out.string("weight", weightName(style.font->weight));
    out.string("design", style.font->design == FontDesign::rounded ? "rounded" : "standard");
    if (style.font->textStyle) {
      out.string("textStyle",
                 *style.font->textStyle == TextStyle::headline ? "headline" : "caption");
    }
    out.end();
  }
  if (style.foreground) {
    switch (style.foreground->kind) {
      case ForegroundStyle::Kind::color: out.string("foregroundStyle", "color"); break;
      case ForegroundStyle::Kind::primary: out.string("foregroundStyle", "primary"); break;
      case ForegroundStyle::Kind::secondary: out.string("foregroundStyle", "secondary"); break;
    }
    out.string("color", style.foreground->resolved(scheme).hex());
  }
  if (style.tint) out.string("tint", style.tint->resolved(scheme).hex());
  if (style.lineLimit) out.number("lineLimit", *style.lineLimit);
  if (style.minimumScaleFactor) out.number("minimumScaleFactor", *style.minimumScaleFactor);
  if (style.frame) writeFrame(out, *style.frame);
  if (style.buttonStyle) out.string("buttonStyle", "bordered");
  if (!style.accessibilityLabel.empty()) {
    out.string("accessibilityLabel", style.accessibilityLabel);
  }
  if (!style.accessibilityIdentifier.empty()) {
    out.string("accessibilityIdentifier", style.accessibilityIdentifier);
  }
  if (!node.children.empty()) {
    out.beginArray("children");
    for (const ViewNode& child : node.children) writeNode(out, child, scheme);
    out.endArray();
  }
  out.end();
}

}  // namespace

void writeViewJson(std::string& out, const ViewNode& root) {
  Out writer(out);
  writeNode(writer, root, root.scheme);
}

std::string viewJson(const ViewNode& root) {
  std::string out;
  writeViewJson(out, root);
  return out;
}

}  // namespace widgethost
