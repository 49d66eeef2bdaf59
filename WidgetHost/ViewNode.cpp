/*
 * Builds the nodes of a view tree, resolves foreground colours and finds buttons. Each builder
 * starts from a default node and sets its type and the fields that type uses, leaving the style to
 * modifiers chained afterwards. Children are moved into their parent, so a tree is put together
 * from the inside out and each node owns the nodes below it.
 */
#include "WidgetHost/ViewNode.h"

#include <cmath>
#include <cstdio>

namespace widgethost {
namespace {

// Clamps before scaling, since a value outside 0 to 1 would not fit the byte: 1.2 gives 255, and
// 0.5 gives 127.5, which rounds up to 128.
std::uint8_t component(double fraction) {
  const double clamped = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0));
}

// The stand-in's hierarchical text colours.
constexpr Color primaryLight{0, 0, 0};
constexpr Color primaryDark{255, 255, 255};
constexpr Color secondaryLight{108, 108, 112};
constexpr Color secondaryDark{174, 174, 178};

}  // namespace

Color Color::fractions(double red, double green, double blue) {
  return Color{component(red), component(green), component(blue)};
}

Color ForegroundStyle::resolved(ColorScheme scheme) const {
  const bool dark = scheme == ColorScheme::dark;
  switch (kind) {
    case Kind::color: return color.resolved(scheme);
    case Kind::primary: return dark ? primaryDark : primaryLight;
    case Kind::secondary: return dark ? secondaryDark : secondaryLight;
  }
  // Reached only if kind holds none of the three enumerators.
  return primaryLight;
}

ViewNode Text(std::string text) {
  ViewNode node;
  node.type = ViewType::text;
  node.text = std::move(text);
  return node;
}

ViewNode Symbol(std::string systemName) {
  ViewNode node;
  node.type = ViewType::symbol;
  node.systemName = std::move(systemName);
  return node;
}

ViewNode Label(std::string title, std::string systemName) {
  ViewNode node;
  node.type = ViewType::label;
  // Symbol first, then text, the reverse of the parameter order; the JSON keeps the order of the
  // children.
  node.children.push_back(Symbol(std::move(systemName)));
  node.children.push_back(Text(std::move(title)));
  return node;
}

namespace {
ViewNode stack(ViewType type, Alignment alignment, double spacing, std::vector<ViewNode> children) {
  ViewNode node;
  node.type = type;
  node.alignment = alignment;
  // Set even when 0, so a stack built here always states its spacing.
  node.spacing = spacing;
  node.children = std::move(children);
  return node;
}
}  // namespace

ViewNode Row(Alignment alignment, double spacing, std::vector<ViewNode> children) {
  return stack(ViewType::row, alignment, spacing, std::move(children));
}

ViewNode Column(Alignment alignment, double spacing, std::vector<ViewNode> children) {
  return stack(ViewType::column, alignment, spacing, std::move(children));
}

ViewNode Link(std::string url, ViewNode label) {
  ViewNode node;
  node.type = ViewType::link;
  node.url = std::move(url);
  node.children.push_back(std::move(label));
  return node;
}

ViewNode Button(std::shared_ptr<AppIntent> intent, ViewNode label) {
  ViewNode node;
  node.type = ViewType::button;
  // Copies of the node share this one intent object, so a parameter set through one copy shows in
  // the others.
  node.intent = std::move(intent);
  node.children.push_back(std::move(label));
  return node;
}

ViewNode Spacer(double minLength) {
  ViewNode node;
  node.type = ViewType::spacer;
  node.minLength = minLength;
  return node;
}

ViewNode Divider() {
  ViewNode node;
  node.type = ViewType::divider;
  return node;
}

const ViewNode* findButton(const ViewNode& root, std::string_view identifierOrLabel) {
  // Points into `root`, as does the result, so the tree must outlive it and stay unchanged.
  std::vector<const ViewNode*> buttons;
  collect(
      root, [](const ViewNode& node) { return node.type == ViewType::button; }, buttons);
  // Identifiers are tried on every button before any label: if the first button is labelled "next"
  // and the second has the identifier "next", the second is returned.
  for (const ViewNode* button : buttons) {
    if (button->style.accessibilityIdentifier == identifierOrLabel) return button;
  }
  for (const ViewNode* button : buttons) {
    if (button->style.accessibilityLabel == identifierOrLabel) return button;
  }
  return nullptr;
}

}  // namespace widgethost
