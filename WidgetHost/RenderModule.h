// The drawing module's interface, and the VIEW JSON it draws.
//
// libquivo-render.so exports one C function over the drawing library
// (WidgetHost/render); quivo opens the module only to draw (--format
// svg|png), so the tool itself links no drawing library.
//
//   int quivo_render_view(const char* viewJson, size_t viewLength,
//                         const char* format,  // "png" or "svg"
//                         QuivoPictureSink sink, void* context,
//                         char* errorMessage, size_t errorCapacity);
//
// On success it hands the whole picture to sink(context, bytes, length),
// once, and returns 0; it writes no file, so the caller decides where the
// bytes go (through the atomic writer, or to standard output). On failure it
// returns non-zero without calling the sink and writes a NUL-terminated
// one-line reason into errorMessage (at most errorCapacity bytes, terminator
// included). PNG is drawn at 3 pixels per point.
//
// VIEW JSON (written by writeViewJson, ViewJson.h). One object per node;
// keys appear only when they apply, in this order:
//
//   "type"        "widget" | "row" | "column" | "text" | "symbol" | "label" |
//                 "link" | "button" | "spacer" | "divider"
//   Root ("widget") only:
//     "family"    "systemSmall" | "systemMedium"
//     "scheme"    "light" | "dark"
//     "width", "height"   the drawing size in points (170x170, 364x170)
//     "contentMargin"     inset of the content from every edge, points (16)
//     "background"        "#RRGGBB", the container background
//     "url"               the widget's tap URL
//     "contentTransition" "identity" (text swaps without transition)
//     "animation"         "none"
//   "text"        text: the shown text (UTF-8, verbatim)
//   "systemName"  symbol: a system symbol name ("arrow.right", "lightbulb",
//                 "rectangle.on.rectangle", "waveform")
//   "url"         link: where a tap goes
//   "intent"      button: {"revision":R,"cardID":C,"action":A} (null when unset)
//   "disabled"    button: BOOL; a disabled button is drawn at 40 % opacity
//   "alignment"   row: vertical alignment of children ("top", "center",
//                 "bottom"); column: horizontal ("leading", "center",
//                 "trailing")
//   "spacing"     row, column: points between children
//   "minLength"   spacer: points; a spacer takes the free space of its stack
//   "font"        {"size":PT,"weight":"regular"|"medium"|"semibold"|"bold",
//                  "design":"standard"|"rounded"[, "textStyle":"headline"|"caption"]}
//                 size and weight are always resolved, also for text styles
//   "foregroundStyle" "color" | "primary" | "secondary"
//   "color"       "#RRGGBB": the foreground resolved for the root's scheme
//   "tint"        "#RRGGBB": button tint (bordered: a rounded rectangle filled
//                 with the tint at 15 % opacity, label in the tint)
//   "lineLimit"   maximum lines of text
//   "minimumScaleFactor" the text may shrink to this fraction to fit
//   "frame"       {"width","minWidth","maxWidth","height","minHeight",
//                  "maxHeight" (points; "infinity" = all space offered),
//                  "alignment": where content sits inside the frame,
//                  "center"|"leading"|"trailing"|"top"|"bottom"|
//                  "topLeading"|"topTrailing"|"bottomLeading"|"bottomTrailing"}
//   "buttonStyle" "bordered"
//   "accessibilityLabel", "accessibilityIdentifier"
//   "children"    array of nodes; a label's children are its symbol and its text
//
// "font", "foregroundStyle" and "color" set on a stack, link or label apply
// to every text and symbol below it that does not set its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

extern "C" {
typedef void (*QuivoPictureSink)(void* context, const char* bytes, std::size_t length);
int quivo_render_view(const char* viewJson, std::size_t viewLength, const char* format,
                      QuivoPictureSink sink, void* context, char* errorMessage,
                      std::size_t errorCapacity);
}

namespace widgethost {

using RenderViewFunction = decltype(&quivo_render_view);

inline constexpr const char* renderModuleName = "libquivo-render.so";
inline constexpr const char* renderSymbolName = "quivo_render_view";

// Draws `viewJson` through the module's function: the picture's bytes, or
// nothing with the module's reason in `problem`.
[[nodiscard]] inline std::optional<std::string> drawPicture(RenderViewFunction render,
                                                            std::string_view viewJson,
                                                            const char* format,
                                                            std::string& problem) {
  std::string bytes;
  const QuivoPictureSink append = [](void* context, const char* data, std::size_t length) {
    static_cast<std::string*>(context)->append(data, length);
  };
  char message[512] = {};
  if (render(viewJson.data(), viewJson.size(), format, append, &bytes, message, sizeof message) !=
      0) {
    problem = message;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace widgethost
