/*
 * Turns a view tree into JSON text in two steps: element() copies the tree, node by node, into
 * document elements, and the foundation's writer then serialises the copy. What element() leaves
 * unset gets no key, so its choices decide the shape of the document. The root's scheme is handed
 * down the whole recursion, so the scheme field of a child does not affect colours.
 */
#include "WidgetHost/ViewJson.h"

#include "WidgetHost/ViewDocument.h"

namespace widgethost {
namespace {

// The node as its document element: what applies to its type, with the
// colours resolved for `scheme`.
ViewElement element(const ViewNode& node, ColorScheme scheme) {
  ViewElement out;
  out.type = node.type;
  switch (node.type) {
    case ViewType::widget: {
      out.family = node.family;
      out.scheme = node.scheme;
      const PointSize size = displaySize(node.family);
      out.width = size.width;
      out.height = size.height;
      // Points on every edge: a 170x170 drawing keeps 138x138 for its content.
      out.contentMargin = 16;
      if (node.containerBackground) out.background = node.containerBackground->resolved(scheme);
      out.url = node.url;
      if (node.contentTransitionsDisabled) out.contentTransition = "identity";
      if (node.animationsDisabled) out.animation = "none";
      break;
    }
    case ViewType::text: out.text = node.text; break;
    case ViewType::symbol: out.systemName = node.systemName; break;
    case ViewType::link: out.url = node.url; break;
    case ViewType::button: {
      // A button without an intent still gets an intent object, with no entries. A parameter
      // without a value keeps its entry and is written as null.
      IntentValues intent;
      if (node.intent) {
        for (const IntentParameter* parameter : node.intent->parameters()) {
          intent.parameters.emplace_back(parameter->name(), parameter->value());
        }
      }
      out.intent = std::move(intent);
      out.disabled = node.disabled;
      break;
    }
    case ViewType::row:
    case ViewType::column:
      out.alignment = node.alignment;
      out.spacing = node.spacing;
      break;
    case ViewType::spacer: out.minLength = node.minLength; break;
    case ViewType::label:
    case ViewType::divider: break;
  }

  const ViewStyle& style = node.style;
  out.font = style.font;
  // Both the kind and its concrete colour are stored: secondary in the dark scheme gives
  // "secondary" with 174, 174, 178.
  if (style.foreground) {
    out.foregroundStyle = style.foreground->kind;
    out.color = style.foreground->resolved(scheme);
  }
  if (style.tint) out.tint = style.tint->resolved(scheme);
  if (style.lineLimit) out.lineLimit = *style.lineLimit;
  out.minimumScaleFactor = style.minimumScaleFactor;
  out.frame = style.frame;
  out.buttonStyle = style.buttonStyle;
  // In ViewStyle an empty string means unset, so it must not become a key.
  if (!style.accessibilityLabel.empty()) out.accessibilityLabel = style.accessibilityLabel;
  if (!style.accessibilityIdentifier.empty()) {
    out.accessibilityIdentifier = style.accessibilityIdentifier;
  }
  if (!node.children.empty()) {
    ViewChildren children;
    children.nodes.reserve(node.children.size());
    for (const ViewNode& child : node.children) children.nodes.push_back(element(child, scheme));
    out.children = std::move(children);
  }
  return out;
}

}  // namespace

void writeViewJson(std::string& out, const ViewNode& root) {
  lc::json::Writer writer(out);
  lc::json::write(writer, element(root, root.scheme));
}

std::string viewJson(const ViewNode& root) {
  std::string out;
  writeViewJson(out, root);
  return out;
}

}  // namespace widgethost
