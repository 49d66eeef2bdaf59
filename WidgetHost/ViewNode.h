// The declarative view tree a widget hands to the host: stacks, text,
// symbols, labels, links, buttons that run an intent, spacers and dividers,
// each with the style the widget chose (font, colour, line limit, frame,
// accessibility). A plain value; the host writes it as JSON, draws it in a
// terminal, or hands the JSON to the drawing module (RenderModule.h).
//
// Style set on a stack applies to the text inside it that does not set its
// own (as in the platform's view framework).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WidgetHost/AppIntent.h"
#include "WidgetHost/ViewVocabulary.h"
#include "WidgetHost/WidgetFamily.h"

namespace widgethost {

// A colour with one value per colour scheme.
struct DynamicColor {
  Color light;
  Color dark;
  [[nodiscard]] Color resolved(ColorScheme scheme) const {
    return scheme == ColorScheme::dark ? dark : light;
  }
  bool operator==(const DynamicColor&) const = default;
};

// How text is coloured: a colour of its own, or one of the system's
// hierarchical styles (resolved per scheme by the host).
struct ForegroundStyle {
  using Kind = ForegroundKind;
  Kind kind = Kind::primary;
  DynamicColor color;
  [[nodiscard]] static ForegroundStyle primary() { return {Kind::primary, {}}; }
  [[nodiscard]] static ForegroundStyle secondary() { return {Kind::secondary, {}}; }
  [[nodiscard]] static ForegroundStyle of(DynamicColor color) { return {Kind::color, color}; }
  // The colour drawn in `scheme`.
  [[nodiscard]] Color resolved(ColorScheme scheme) const;
  bool operator==(const ForegroundStyle&) const = default;
};

struct ViewStyle {
  std::optional<Font> font;
  std::optional<ForegroundStyle> foreground;
  std::optional<DynamicColor> tint;
  std::optional<int> lineLimit;
  std::optional<double> minimumScaleFactor;
  std::optional<Frame> frame;
  std::optional<ButtonStyle> buttonStyle;
  std::string accessibilityLabel;
  std::string accessibilityIdentifier;
  bool operator==(const ViewStyle&) const = default;
};

struct ViewNode {
  ViewType type = ViewType::column;
  std::string text;                         // text: what it shows
  std::string systemName;                   // symbol: the system symbol's name
  std::string url;                          // link: where it goes; widget: the tap URL
  std::shared_ptr<AppIntent> intent;        // button: run on tap
  bool disabled = false;                    // button
  std::optional<double> spacing;            // row, column
  Alignment alignment = Alignment::center;  // row (vertical), column (horizontal)
  std::optional<double> minLength;          // spacer
  ViewStyle style;
  std::vector<ViewNode> children;

  // The widget root only.
  WidgetFamily family = WidgetFamily::systemMedium;
  ColorScheme scheme = ColorScheme::light;
  std::optional<DynamicColor> containerBackground;
  bool contentTransitionsDisabled = false;  // text changes swap without transition
  bool animationsDisabled = false;          // nothing animates between entries

  // Modifiers, applied to a temporary: Text("a").font(...).lineLimit(1).
  ViewNode font(Font value) && { return std::move(*this).with(&ViewStyle::font, value); }
  ViewNode foregroundStyle(ForegroundStyle value) && {
    return std::move(*this).with(&ViewStyle::foreground, value);
  }
  ViewNode foregroundColor(DynamicColor value) && {
    return std::move(*this).with(&ViewStyle::foreground, ForegroundStyle::of(value));
  }
  ViewNode tint(DynamicColor value) && { return std::move(*this).with(&ViewStyle::tint, value); }
  ViewNode lineLimit(int value) && { return std::move(*this).with(&ViewStyle::lineLimit, value); }
  ViewNode minimumScaleFactor(double value) && {
    return std::move(*this).with(&ViewStyle::minimumScaleFactor, value);
  }
  ViewNode frame(Frame value) && { return std::move(*this).with(&ViewStyle::frame, value); }
  ViewNode buttonStyle(ButtonStyle value) && {
    return std::move(*this).with(&ViewStyle::buttonStyle, value);
  }
  ViewNode accessibilityLabel(std::string value) && {
    style.accessibilityLabel = std::move(value);
    return std::move(*this);
  }
  ViewNode accessibilityIdentifier(std::string value) && {
    style.accessibilityIdentifier = std::move(value);
    return std::move(*this);
  }
  ViewNode disabledWhen(bool value) && {
    disabled = value;
    return std::move(*this);
  }

 private:
  template <class Member, class Value>
  ViewNode with(Member ViewStyle::*member, Value value) && {
    style.*member = std::move(value);
    return std::move(*this);
  }
};

// Builders, named after the platform's views.
[[nodiscard]] ViewNode Text(std::string text);
[[nodiscard]] ViewNode Symbol(std::string systemName);
// A title with a leading symbol.
[[nodiscard]] ViewNode Label(std::string title, std::string systemName);
[[nodiscard]] ViewNode Row(Alignment alignment, double spacing, std::vector<ViewNode> children);
[[nodiscard]] ViewNode Column(Alignment alignment, double spacing, std::vector<ViewNode> children);
[[nodiscard]] ViewNode Link(std::string url, ViewNode label);
[[nodiscard]] ViewNode Button(std::shared_ptr<AppIntent> intent, ViewNode label);
[[nodiscard]] ViewNode Spacer(double minLength);
[[nodiscard]] ViewNode Divider();

// The depth-first list of nodes for which `matches` holds.
template <class Predicate>
void collect(const ViewNode& node, Predicate matches, std::vector<const ViewNode*>& out) {
  if (matches(node)) out.push_back(&node);
  for (const ViewNode& child : node.children) collect(child, matches, out);
}

// The first button with this accessibility identifier, or the first button
// whose accessibility label matches; nullptr when there is none.
[[nodiscard]] const ViewNode* findButton(const ViewNode& root, std::string_view identifierOrLabel);

}  // namespace widgethost
