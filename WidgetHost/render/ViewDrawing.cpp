/*
 * Turns a view document into picture bytes held in memory. The document is read into a tree first,
 * so a bad one throws before any surface exists. Then png or svg creates a surface, draw paints on
 * it, and appendBytes collects the encoded output in a string. Cairo reports failures as status
 * values, which check turns into exceptions after each stage.
 */
#include "WidgetHost/render/ViewDrawing.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "WidgetHost/render/DrawingTree.h"
#include "WidgetHost/render/WidgetPainter.h"

namespace widgethost::render {
namespace {

// A default 364 by 170 point widget becomes 1092 by 510 pixels.
constexpr double pixelsPerPoint = 3;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo may deliver the output in several pieces, so each call appends to the string behind
// `closure`.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
  }
}

void draw(cairo_surface_t* surface, const DrawingTree& tree, double scale,
          std::vector<PlacedControl>* controls = nullptr) {
  const Context cr(cairo_create(surface));
  cairo_scale(cr.get(), scale, scale);
  paintWidget(cr.get(), tree, controls);
  // A cairo context keeps its first error and ignores later drawing, so one check at the end
  // covers the whole painting.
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

std::string svg(const DrawingTree& tree, std::vector<PlacedControl>* controls = nullptr) {
  // Declared outside the block because the surface holds its address and writes to it until it is
  // finished.
  std::string bytes;
  {
    const Surface surface(
        cairo_svg_surface_create_for_stream(appendBytes, &bytes, tree.width, tree.height));
    check(cairo_surface_status(surface.get()), "cannot create the picture");
    cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
    draw(surface.get(), tree, 1, controls);
    // Finishing writes out the rest of the document. Doing it explicitly lets the next check see
    // an error that the deleter would swallow.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), "cannot encode SVG");
  }
  return bytes;
}

}  // namespace

std::string drawView(std::string_view viewJson, std::string_view format) {
  // Checked before reading, so an unknown format is reported even when the document is bad too.
  if (format != "png" && format != "svg") {
    throw std::runtime_error("unknown picture format \"" + std::string(format) + "\"");
  }
  const DrawingTree tree = readDrawingTree(viewJson);
  return format == "png" ? png(tree) : svg(tree);
}

PlacedPicture drawPlacedSvg(std::string_view viewJson) {
  const DrawingTree tree = readDrawingTree(viewJson);
  PlacedPicture picture{.width = tree.width, .height = tree.height};
  // The controls are collected during painting, and at scale 1 their rectangles are in the same
  // points as the width and height.
  picture.svg = svg(tree, &picture.controls);
  return picture;
}

}  // namespace widgethost::render
