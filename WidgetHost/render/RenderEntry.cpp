// The module's one exported function (WidgetHost/RenderModule.h): a C entry
// over drawView that hands the picture's bytes to the caller's sink and turns
// failures into a one-line reason.
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "WidgetHost/RenderModule.h"
#include "WidgetHost/render/ViewDrawing.h"

namespace {

void report(char* errorMessage, std::size_t errorCapacity, const char* text) {
  if (errorMessage == nullptr || errorCapacity == 0) return;
  std::size_t length = std::strlen(text);
  if (length >= errorCapacity) length = errorCapacity - 1;
  std::memcpy(errorMessage, text, length);
  errorMessage[length] = '\0';
  // One line: the tool prints it after "quivo: ".
  for (std::size_t i = 0; i < length; ++i) {
    if (errorMessage[i] == '\n' || errorMessage[i] == '\r') errorMessage[i] = ' ';
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quivo_render_view(
    const char* viewJson, std::size_t viewLength, const char* format, QuivoPictureSink sink,
    void* context, char* errorMessage, std::size_t errorCapacity) {
  try {
    if (viewJson == nullptr || format == nullptr || sink == nullptr) {
      throw std::runtime_error("no view to draw");
    }
    const std::string bytes =
        widgethost::render::drawView(std::string_view(viewJson, viewLength), format);
    sink(context, bytes.data(), bytes.size());
    return 0;
  } catch (const std::exception& error) {
    report(errorMessage, errorCapacity, error.what());
  } catch (...) {
    report(errorMessage, errorCapacity, "drawing failed");
  }
  return 1;
}
