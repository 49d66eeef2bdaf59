/*
 * Turns font specs into Pango descriptions and fixes the settings under which text is laid out. A
 * layout needs both halves: a context passed through configureContext and a description from
 * fontDescription. unknownGlyphCount puts them together on a private font map, so it can be asked
 * without a drawing at hand.
 */
#include "WidgetHost/render/Typography.h"

#include <pango/pangocairo.h>

namespace widgethost::render {

namespace {

PangoWeight pangoWeight(Weight weight, bool rounded) {
  switch (weight) {
    case Weight::regular: return PANGO_WEIGHT_NORMAL;
    case Weight::medium: return PANGO_WEIGHT_MEDIUM;
    case Weight::semibold:
      // DejaVu Sans has no semibold face; asking for bold avoids a synthetic
      // emboldening of the book face, which smears at small sizes.
      return rounded ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_BOLD;
    case Weight::bold: return PANGO_WEIGHT_BOLD;
  }
  // Reached only by a value outside the enumeration.
  return PANGO_WEIGHT_NORMAL;
}

}  // namespace

FontDescription fontDescription(const FontSpec& spec) {
  FontDescription description(pango_font_description_new());
  pango_font_description_set_family(
      description.get(), spec.rounded ? "Quicksand,DejaVu Sans" : "DejaVu Sans,Quicksand");
  pango_font_description_set_weight(description.get(), pangoWeight(spec.weight, spec.rounded));
  // Pango counts in units of 1/1024, so 17 points are passed as 17408. An absolute size is not
  // scaled by the context's resolution.
  pango_font_description_set_absolute_size(description.get(), spec.size * PANGO_SCALE);
  return description;
}

void configureContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinted metrics would round advances to the pixel grid, and the same text could then break
  // differently at different scales.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  // Pango keeps its own copy of the options, so this one is released here.
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72);
  pango_context_set_round_glyph_positions(context, FALSE);
}

int unknownGlyphCount(std::string_view text, const FontSpec& spec) {
  PangoFontMap* fontMap = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(fontMap);
  configureContext(context);
  PangoLayout* layout = pango_layout_new(context);
  const FontDescription description = fontDescription(spec);
  pango_layout_set_font_description(layout, description.get());
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  const int unknown = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(fontMap);
  return unknown;
}

}  // namespace widgethost::render
