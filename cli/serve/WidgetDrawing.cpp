/*
 * Reads a view's JSON into a tree and paints it through cairo onto a stream surface, whose output
 * collects in the result's string. Cairo keeps failures as a status on its objects, so check turns
 * them into exceptions.
 */
#include "cli/serve/WidgetDrawing.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <memory>
#include <stdexcept>

#include "WidgetHost/render/DrawingTree.h"

namespace quivo::serve {
namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string(what) + ": " + cairo_status_to_string(status));
  }
}

}  // namespace

Drawing drawSvg(const std::string& viewJson) {
  const widgethost::render::DrawingTree tree = widgethost::render::readDrawingTree(viewJson);
  Drawing drawing;
  drawing.width = tree.width;
  drawing.height = tree.height;
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(appendBytes, &drawing.svg, tree.width, tree.height);
  // Declared after drawing, so when a check throws, the surface goes first and its last bytes
  // still reach a living string.
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owned(
      surface, &cairo_surface_destroy);
  check(cairo_surface_status(surface), "cannot create the picture");
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
  {
    // The inner block releases the context before the surface is finished.
    cairo_t* cr = cairo_create(surface);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cr, &cairo_destroy);
    widgethost::render::paintWidget(cr, tree, &drawing.controls);
    check(cairo_status(cr), "drawing failed");
  }
  // Finishing writes out the rest of the document; until then svg may be incomplete.
  cairo_surface_finish(surface);
  check(cairo_surface_status(surface), "cannot encode SVG");
  return drawing;
}

}  // namespace quivo::serve
