// The VIEW JSON document: the widget's view tree as the host writes it
// (ViewJson.h) and the drawing module reads it (render/DrawingTree.h),
// declared once here with the foundation's key tables. One object per node;
// keys appear only when they apply, in the order declared below. Unknown keys
// are ignored, so that the view can grow without breaking the module; a
// repeated key, a value of the wrong type and a word outside the vocabulary
// are refused with the key path of the problem.
//
// "font", "foregroundStyle" and "color" set on a stack, link or label apply
// to every text and symbol below it that does not set its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonLookup.h"
#include "WidgetHost/ViewVocabulary.h"
#include "WidgetHost/WidgetFamily.h"

namespace widgethost {

inline constexpr std::pair<ViewType, std::string_view> viewTypeNames[] = {
    {ViewType::widget, "widget"},   {ViewType::row, "row"},       {ViewType::column, "column"},
    {ViewType::text, "text"},       {ViewType::symbol, "symbol"}, {ViewType::label, "label"},
    {ViewType::link, "link"},       {ViewType::button, "button"}, {ViewType::spacer, "spacer"},
    {ViewType::divider, "divider"},
};

// A button's intent: {"NAME":VALUE,...} in the intent's parameter order, an
// unset value as null.
struct IntentValues {
  std::vector<std::pair<std::string, std::optional<std::string>>> parameters;
};

struct ViewElement;

// A node's children, as an array. A tree nested deeper than `maxViewDepth`
// is refused, so that a hostile document cannot exhaust the stack.
struct ViewChildren {
  std::vector<ViewElement> nodes;
};
inline constexpr int maxViewDepth = 64;

struct ViewElement {
  ViewType type = ViewType::column;
  // The root ("widget") only.
  std::optional<WidgetFamily> family;
  std::optional<ColorScheme> scheme;
  std::optional<double> width;  // the drawing size in points: 170x170, 364x170
  std::optional<double> height;
  std::optional<double> contentMargin;           // inset of the content from every edge, points
  std::optional<Color> background;               // the container background
  std::optional<std::string> url;                // widget: its tap URL; link: where a tap goes
  std::optional<std::string> contentTransition;  // "identity": text swaps without transition
  std::optional<std::string> animation;          // "none": nothing animates between entries
  std::optional<std::string> text;               // text: the shown text (UTF-8, verbatim)
  // symbol: a system symbol's name ("arrow.right", "lightbulb",
  // "rectangle.on.rectangle", "waveform")
  std::optional<std::string> systemName;
  std::optional<IntentValues> intent;  // button
  std::optional<bool> disabled;        // button; a disabled button is drawn at 40 % opacity
  // Row: vertical alignment of the children; column: horizontal.
  std::optional<Alignment> alignment;
  std::optional<double> spacing;    // row, column: points between children
  std::optional<double> minLength;  // spacer: points; a spacer takes its stack's free space
  // Size and weight are always resolved, also for a text style.
  std::optional<Font> font;
  std::optional<ForegroundKind> foregroundStyle;
  std::optional<Color> color;  // the foreground resolved for the root's scheme
  // Button tint; bordered: a rounded rectangle filled with the tint at 15 %
  // opacity, the label in the tint.
  std::optional<Color> tint;
  std::optional<std::int64_t> lineLimit;     // maximum lines of text
  std::optional<double> minimumScaleFactor;  // the text may shrink to this fraction to fit
  std::optional<Frame> frame;
  std::optional<ButtonStyle> buttonStyle;
  std::optional<std::string> accessibilityLabel;
  std::optional<std::string> accessibilityIdentifier;
  std::optional<ViewChildren> children;  // a label's children: its symbol and its text
};

}  // namespace widgethost

namespace lc::json {

template <>
inline constexpr auto enumNames<widgethost::Alignment> = std::array{
    enumCase(widgethost::Alignment::center, "center"),
    enumCase(widgethost::Alignment::leading, "leading"),
    enumCase(widgethost::Alignment::trailing, "trailing"),
    enumCase(widgethost::Alignment::top, "top"),
    enumCase(widgethost::Alignment::bottom, "bottom"),
    enumCase(widgethost::Alignment::topLeading, "topLeading"),
    enumCase(widgethost::Alignment::topTrailing, "topTrailing"),
    enumCase(widgethost::Alignment::bottomLeading, "bottomLeading"),
    enumCase(widgethost::Alignment::bottomTrailing, "bottomTrailing"),
};

template <>
inline constexpr auto enumNames<widgethost::FontWeight> = std::array{
    enumCase(widgethost::FontWeight::regular, "regular"),
    enumCase(widgethost::FontWeight::medium, "medium"),
    enumCase(widgethost::FontWeight::semibold, "semibold"),
    enumCase(widgethost::FontWeight::bold, "bold"),
};

template <>
inline constexpr auto enumNames<widgethost::FontDesign> = std::array{
    enumCase(widgethost::FontDesign::standard, "standard"),
    enumCase(widgethost::FontDesign::rounded, "rounded"),
};

template <>
inline constexpr auto enumNames<widgethost::TextStyle> = std::array{
    enumCase(widgethost::TextStyle::headline, "headline"),
    enumCase(widgethost::TextStyle::caption, "caption"),
};

template <>
inline constexpr auto enumNames<widgethost::ButtonStyle> = std::array{
    enumCase(widgethost::ButtonStyle::bordered, "bordered"),
};

template <>
inline constexpr auto enumNames<widgethost::ForegroundKind> = std::array{
    enumCase(widgethost::ForegroundKind::color, "color"),
    enumCase(widgethost::ForegroundKind::primary, "primary"),
    enumCase(widgethost::ForegroundKind::secondary, "secondary"),
};

template <>
inline constexpr auto enumNames<widgethost::WidgetFamily> = std::array{
    enumCase(widgethost::WidgetFamily::systemSmall, "systemSmall"),
    enumCase(widgethost::WidgetFamily::systemMedium, "systemMedium"),
};

template <>
inline constexpr auto enumNames<widgethost::ColorScheme> = std::array{
    enumCase(widgethost::ColorScheme::light, "light"),
    enumCase(widgethost::ColorScheme::dark, "dark"),
};

// {"size":PT,"weight":W,"design":D[,"textStyle":S]}
template <>
inline constexpr auto fieldsOf<widgethost::Font> = std::tuple{
    key("size", &widgethost::Font::size),
    key("weight", &widgethost::Font::weight),
    key("design", &widgethost::Font::design),
    key("textStyle", &widgethost::Font::textStyle),
};

template <>
inline constexpr auto fieldsOf<widgethost::ViewElement> = std::tuple{
    key("type", &widgethost::ViewElement::type),
    key("family", &widgethost::ViewElement::family),
    key("scheme", &widgethost::ViewElement::scheme),
    key("width", &widgethost::ViewElement::width),
    key("height", &widgethost::ViewElement::height),
    key("contentMargin", &widgethost::ViewElement::contentMargin),
    key("background", &widgethost::ViewElement::background),
    key("url", &widgethost::ViewElement::url),
    key("contentTransition", &widgethost::ViewElement::contentTransition),
    key("animation", &widgethost::ViewElement::animation),
    key("text", &widgethost::ViewElement::text),
    key("systemName", &widgethost::ViewElement::systemName),
    key("intent", &widgethost::ViewElement::intent),
    key("disabled", &widgethost::ViewElement::disabled),
    key("alignment", &widgethost::ViewElement::alignment),
    key("spacing", &widgethost::ViewElement::spacing),
    key("minLength", &widgethost::ViewElement::minLength),
    key("font", &widgethost::ViewElement::font),
    key("foregroundStyle", &widgethost::ViewElement::foregroundStyle),
    key("color", &widgethost::ViewElement::color),
    key("tint", &widgethost::ViewElement::tint),
    key("lineLimit", &widgethost::ViewElement::lineLimit),
    key("minimumScaleFactor", &widgethost::ViewElement::minimumScaleFactor),
    key("frame", &widgethost::ViewElement::frame),
    key("buttonStyle", &widgethost::ViewElement::buttonStyle),
    key("accessibilityLabel", &widgethost::ViewElement::accessibilityLabel),
    key("accessibilityIdentifier", &widgethost::ViewElement::accessibilityIdentifier),
    key("children", &widgethost::ViewElement::children),
};

// A node's "type"; an unknown one is refused as "unknown node type".
template <>
struct Coder<widgethost::ViewType> {
  static widgethost::ViewType read(Element element) {
    const std::string_view text = readString(element);
    for (const auto& [type, name] : widgethost::viewTypeNames) {
      if (name == text) return type;
    }
    throw DecodingError("unknown node type \"" + std::string(text) + "\"");
  }
  static void write(Writer& writer, widgethost::ViewType type) {
    for (const auto& [candidate, name] : widgethost::viewTypeNames) {
      if (candidate == type) writer.value(name);
    }
  }
};

// "#RRGGBB"
template <>
struct Coder<widgethost::Color> {
  static widgethost::Color read(Element element) {
    const std::string_view text = readString(element);
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    std::uint8_t components[3] = {};
    for (int i = 0; i < 3 && text.size() == 7 && text[0] == '#'; ++i) {
      const int high = digit(text[1 + 2 * i]);
      const int low = digit(text[2 + 2 * i]);
      if (high < 0 || low < 0) throw DecodingError("expected #RRGGBB");
      components[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (text.size() != 7 || text[0] != '#') throw DecodingError("expected #RRGGBB");
    return {components[0], components[1], components[2]};
  }
  static void write(Writer& writer, const widgethost::Color& color) { writer.value(color.hex()); }
};

// {"width","minWidth","maxWidth","height","minHeight","maxHeight": points,
// "infinity" for all space offered; "alignment": where the content sits
// inside the frame}. The lengths are written only when set, the alignment
// always.
template <>
struct Coder<widgethost::Frame> {
  static constexpr std::pair<std::string_view, std::optional<double> widgethost::Frame::*>
      lengths[] = {
          {"width", &widgethost::Frame::width},
          {"minWidth", &widgethost::Frame::minWidth},
          {"maxWidth", &widgethost::Frame::maxWidth},
          {"height", &widgethost::Frame::height},
          {"minHeight", &widgethost::Frame::minHeight},
          {"maxHeight", &widgethost::Frame::maxHeight},
      };

  static widgethost::Frame read(Element element) {
    const Object object = readObject(element);
    widgethost::Frame frame;
    for (const auto& [name, member] : lengths) {
      Element value;
      if (!findMember(object, name, value) || value.is_null()) continue;
      try {
        std::string_view text;
        if (!value.get(text)) {
          if (text != "infinity") throw DecodingError("expected a number or \"infinity\"");
          frame.*member = widgethost::infinity;
        } else {
          frame.*member = readDouble(value);
        }
      } catch (DecodingError& error) {
        error.prependKey(name);
        throw;
      }
    }
    Element alignment;
    if (findMember(object, "alignment", alignment) && !alignment.is_null()) {
      try {
        frame.alignment = json::read<widgethost::Alignment>(alignment);
      } catch (DecodingError& error) {
        error.prependKey("alignment");
        throw;
      }
    }
    return frame;
  }

  static void write(Writer& writer, const widgethost::Frame& frame) {
    writer.beginObject();
    for (const auto& [name, member] : lengths) {
      const std::optional<double>& length = frame.*member;
      if (!length) continue;
      writer.plainKey(name);
      if (std::isinf(*length)) {
        writer.value("infinity");
      } else {
        writer.value(*length);
      }
    }
    writer.plainKey("alignment");
    json::write(writer, frame.alignment);
    writer.endObject();
  }
};

template <>
struct Coder<widgethost::IntentValues> {
  static widgethost::IntentValues read(Element element) {
    widgethost::IntentValues intent;
    for (const auto member : readObject(element)) {
      try {
        intent.parameters.emplace_back(std::string(member.key),
                                       json::read<std::optional<std::string>>(member.value));
      } catch (DecodingError& error) {
        error.prependKey(member.key);
        throw;
      }
    }
    return intent;
  }
  static void write(Writer& writer, const widgethost::IntentValues& intent) {
    writer.beginObject();
    for (const auto& [name, value] : intent.parameters) {
      writer.key(name);
      json::write(writer, value);
    }
    writer.endObject();
  }
};

template <>
struct Coder<widgethost::ViewChildren> {
  static widgethost::ViewChildren read(Element element) {
    thread_local int depth = 0;
    if (depth >= widgethost::maxViewDepth) throw DecodingError("nested too deeply");
    ++depth;
    struct Leave {
      ~Leave() { --depth; }
    } leave;
    return {json::read<std::vector<widgethost::ViewElement>>(element)};
  }
  static void write(Writer& writer, const widgethost::ViewChildren& children) {
    json::write(writer, children.nodes);
  }
};

}  // namespace lc::json
