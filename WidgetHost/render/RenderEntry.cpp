// The module's one exported function (WidgetHost/RenderModule.h): reads the
// VIEW document, draws it into memory as PNG (3 pixels per point) or SVG,
// and writes the file atomically, so a failed drawing never leaves a partial
// picture behind.
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "LearningCore/foundation/Files.h"
#include "WidgetHost/RenderModule.h"
#include "WidgetHost/render/DrawingTree.h"
#include "WidgetHost/render/WidgetPainter.h"

namespace {

using namespace quivo::render;

constexpr double pixelsPerPoint = 3;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
  }
}

void draw(cairo_surface_t* surface, const DrawingTree& tree, double scale) {
  const Context cr(cairo_create(surface));
  cairo_scale(cr.get(), scale, scale);
  paintWidget(cr.get(), tree);
  check(cairo_status(cr.get()), "drawing failed");
}

std::string png(const DrawingTree& tree) {
  const Surface surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(tree.width * pixelsPerPoint)),
      static_cast<int>(std::lround(tree.height * pixelsPerPoint))));
  check(cairo_surface_status(surface.get()), "cannot create the picture");
  draw(surface.get(), tree, pixelsPerPoint);
  std::string bytes;
  check(cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes), "cannot encode PNG");
  return bytes;
}

std::string svg(const DrawingTree& tree) {
  std::string bytes;
  {
    const Surface surface(
        cairo_svg_surface_create_for_stream(appendBytes, &bytes, tree.width, tree.height));
    check(cairo_surface_status(surface.get()), "cannot create the picture");
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    draw(surface.get(), tree, 1);
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), "cannot encode SVG");
  }
  return bytes;
}

// Drops the font caches that cairo and fontconfig keep for the life of the
// process once the picture is encoded and every drawing object is gone: the
// tool draws a few pictures and exits, and holding on to the caches only
// hides real leaks from leak checkers. They are rebuilt on the next call.
void releaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot write the picture: ") + std::strerror(errno));
    }
    written += static_cast<std::size_t>(count);
  }
}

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
    const char* viewJson, std::size_t viewLength, const char* format, const char* outputPath,
    char* errorMessage, std::size_t errorCapacity) {
  try {
    if (viewJson == nullptr || format == nullptr) throw std::runtime_error("no view to draw");
    const std::string_view kind(format);
    if (kind != "png" && kind != "svg") {
      throw std::runtime_error("unknown picture format \"" + std::string(kind) + "\"");
    }
    if (kind == "png" && (outputPath == nullptr || *outputPath == '\0')) {
      throw std::runtime_error("a PNG picture needs an output file");
    }
    const DrawingTree tree = readDrawingTree(std::string_view(viewJson, viewLength));
    const std::string bytes = kind == "png" ? png(tree) : svg(tree);
    releaseFontCaches();
    if (outputPath == nullptr || *outputPath == '\0') {
      writeAll(STDOUT_FILENO, bytes);
    } else {
      lc::writeFileAtomically(outputPath, bytes);
    }
    return 0;
  } catch (const std::exception& error) {
    report(errorMessage, errorCapacity, error.what());
  } catch (...) {
    report(errorMessage, errorCapacity, "drawing failed");
  }
  return 1;
}
