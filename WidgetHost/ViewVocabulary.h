// The words of the widget's view, shared by the tree a widget builds
// (ViewNode.h), its VIEW JSON document (ViewDocument.h) and the drawing
// module's tree (render/DrawingTree.h): node types, alignments, font weights
// and designs, colours and frames. Plain values with no behaviour of note, so
// that the drawing module can use them without linking the host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace widgethost {

enum class ViewType { widget, row, column, text, symbol, label, link, button, spacer, divider };

enum class Alignment {
  center,
  leading,
  trailing,
  top,
  bottom,
  topLeading,
  topTrailing,
  bottomLeading,
  bottomTrailing,
};

enum class FontWeight { regular, medium, semibold, bold };
enum class FontDesign { standard, rounded };
// The system's text styles; each stands for a size and a weight.
enum class TextStyle { headline, caption };
enum class ButtonStyle { bordered };
// How text is coloured: a colour of its own, or one of the system's
// hierarchical styles.
enum class ForegroundKind { color, primary, secondary };

struct Font {
  double size = 17;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::standard;
  std::optional<TextStyle> textStyle;

  [[nodiscard]] static Font system(double size, FontWeight weight = FontWeight::regular,
                                   FontDesign design = FontDesign::standard) {
    return Font{size, weight, design, std::nullopt};
  }
  // 17 points semibold.
  [[nodiscard]] static Font headline() {
    return Font{17, FontWeight::semibold, FontDesign::standard, TextStyle::headline};
  }
  // 12 points regular.
  [[nodiscard]] static Font caption() {
    return Font{12, FontWeight::regular, FontDesign::standard, TextStyle::caption};
  }
  [[nodiscard]] Font bold() const {
    Font copy = *this;
    copy.weight = FontWeight::bold;
    return copy;
  }
  bool operator==(const Font&) const = default;
};

// An opaque sRGB colour.
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  // Components as fractions of 1, rounded to the nearest 8-bit value.
  [[nodiscard]] static Color fractions(double red, double green, double blue);
  // "#RRGGBB"
  [[nodiscard]] std::string hex() const {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", red, green, blue);
    return buffer;
  }
  bool operator==(const Color&) const = default;
};

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// Size constraints; an unset value leaves that dimension to the content.
// maxWidth / maxHeight may be `infinity`: take all space offered.
struct Frame {
  std::optional<double> width;
  std::optional<double> minWidth;
  std::optional<double> maxWidth;
  std::optional<double> height;
  std::optional<double> minHeight;
  std::optional<double> maxHeight;
  Alignment alignment = Alignment::center;
  bool operator==(const Frame&) const = default;
};

}  // namespace widgethost
