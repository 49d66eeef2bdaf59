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
// The VIEW JSON document it draws is declared in ViewDocument.h, written by
// writeViewJson (ViewJson.h) and read by the module through that one
// declaration.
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
