// Fonts for the drawn widget. The system's text styles and weights are
// mapped onto the fonts this machine has: a rounded face (Quicksand) where
// the view asks for the rounded design, a sans face with full Vietnamese
// coverage (DejaVu Sans) for everything else, each falling back to the other.
#pragma once

#include <pango/pango.h>

#include <memory>
#include <optional>
#include <string_view>

#include "WidgetHost/ViewVocabulary.h"

namespace widgethost::render {

using Weight = FontWeight;

struct FontSpec {
  double size = 17;  // points
  Weight weight = Weight::regular;
  bool rounded = false;
  bool operator==(const FontSpec&) const = default;
};

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* description) const {
    pango_font_description_free(description);
  }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// A description whose absolute size is `spec.size` user units (points).
[[nodiscard]] FontDescription fontDescription(const FontSpec& spec);

// Settings every layout context uses, so PNG and SVG lay out alike:
// unhinted metrics, grey-scale antialiasing, 72 units per inch.
void configureContext(PangoContext* context);

// How many characters of `text` no available font can show when set in
// `spec` (pango's unknown glyphs); 0 when everything shapes.
[[nodiscard]] int unknownGlyphCount(std::string_view text, const FontSpec& spec);

}  // namespace widgethost::render
