// Drawing the widget's VIEW document: picture sizes per family, the scheme's
// background, the rounded corners, Vietnamese text without missing glyphs,
// and refusals that name their reason.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/foundation/Files.h"
#include "WidgetHost/render/Typography.h"
#include "WidgetHost/render/ViewDrawing.h"
#include "support/TemporaryDirectory.h"

// cairo and fontconfig keep font caches for the life of the process, and
// the helpers here do not drop them as the drawing entry point does.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this function by its fixed name and reads one pattern per line. Leaks with
  // a matching library in their allocation stack are not reported; others still are.
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace widgethost::render {
namespace {

// The strings go into the view document, while the three numbers repeat the background for
// comparing pixels. Both forms must change together: #F5FAF2 is 245, 250, 242.
struct Scheme {
  const char* name;
  const char* background;
  const char* accent;
  std::uint8_t red, green, blue;
};
constexpr Scheme light{"light", "#F5FAF2", "#145E54", 245, 250, 242};
constexpr Scheme dark{"dark", "#1C262B", "#8FBFB5", 28, 38, 43};

// A card with its meaning shown, shaped like the widget's own tree.
std::string cardView(bool medium, const Scheme& scheme) {
  const std::string accent = scheme.accent;
  std::string main =
      R"({"type":"column","alignment":"leading","spacing":8,"frame":{"maxWidth":"infinity","maxHeight":"infinity","alignment":"topLeading"},"children":[)"
      R"({"type":"text","text":"QUIVO","font":{"size":10,"weight":"bold","design":"standard"},"color":")" +
      accent +
      R"(","lineLimit":1,"minimumScaleFactor":0.8},)"
      R"({"type":"text","text":"off the beaten path","font":{"size":25,"weight":"bold","design":"rounded"},"lineLimit":1,"minimumScaleFactor":0.65},)"
      R"({"type":"text","text":"nơi ít người biết đến, xa đường mòn du lịch","font":{"size":12,"weight":"regular","design":"standard"},"lineLimit":2,"frame":{"maxWidth":"infinity","minHeight":28,"alignment":"topLeading"}},)"
      R"({"type":"spacer","minLength":0},)"
      R"({"type":"row","alignment":"center","spacing":6,"children":[)"
      R"({"type":"button","intent":{"revision":"R","cardID":"word:x","action":"hide"},"disabled":false,"tint":")" +
      accent +
      R"(","buttonStyle":"bordered","children":[{"type":"text","text":"Ẩn nghĩa","font":{"size":11,"weight":"semibold","design":"standard"},"frame":{"maxWidth":"infinity","minHeight":28,"alignment":"center"}}]},)"
      R"({"type":"button","intent":{"revision":"R","cardID":"word:x","action":"next"},"disabled":true,"tint":")" +
      accent +
      R"(","buttonStyle":"bordered","children":[{"type":"symbol","systemName":"arrow.right","font":{"size":12,"weight":"semibold","design":"standard"},"frame":{"minWidth":24,"minHeight":28,"alignment":"center"}}]}]}]})";
  // The small family shows only the main column. The medium one appends a divider and a side
  // column 105 points wide, as further children of the same row.
  std::string row = main;
  if (medium) {
    // Builds a link whose label holds a symbol followed by its title; all links share one URL.
    const auto link = [&](const char* title, const char* symbol) {
      return std::string(
                 R"({"type":"link","url":"quivo://practice/study","children":[{"type":"label","children":[{"type":"symbol","systemName":")") +
             symbol + R"("},{"type":"text","text":")" + title + R"("}]}]})";
    };
    row +=
        R"(,{"type":"divider"},{"type":"column","alignment":"leading","spacing":10,"font":{"size":12,"weight":"semibold","design":"standard"},"color":")" +
        accent +
        R"(","frame":{"width":105,"alignment":"leading"},"children":[{"type":"text","text":"3 từ đến hạn"},)" +
        link("Ôn từ", "rectangle.on.rectangle") + "," + link("Insight", "lightbulb") + "," +
        link("Luyện nói", "waveform") + "]}";
  }
  // The sizes, 364 by 170 or 170 by 170 points, and the margin of 16 are what the pixel checks
  // below are worked out from.
  return std::string(R"({"type":"widget","family":")") + (medium ? "systemMedium" : "systemSmall") +
         R"(","scheme":")" + scheme.name + R"(","width":)" + (medium ? "364" : "170") +
         R"(,"height":170,"contentMargin":16,"background":")" + scheme.background +
         R"(","url":"quivo://practice/study","children":[{"type":"row","alignment":"top","spacing":14,"children":[)" +
         row + "]}]}";
}

// Draws as the tool does: the bytes from the drawing target, written by the
// caller through the atomic writer.
int render(const std::string& view, const char* format, const std::filesystem::path& output,
           std::string* problem = nullptr) {
  try {
    // The drawing is finished before the writer is called, so a view that is refused throws while
    // the output path is still untouched.
    lc::writeFileAtomically(output, drawView(view, format));
    return 0;
  } catch (const std::exception& error) {
    // Callers that only need the exit status leave `problem` null.
    if (problem) *problem = error.what();
    return 1;
  }
}

// Owns the decoded surface and releases it on destruction. For an unreadable file cairo returns a
// surface in an error state, not null, so destroying it is still valid, but its status must be
// checked before any pixel is read.
struct Picture {
  explicit Picture(const std::filesystem::path& file)
      : surface(cairo_image_surface_create_from_png(file.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface); }
  [[nodiscard]] int width() const { return cairo_image_surface_get_width(surface); }
  [[nodiscard]] int height() const { return cairo_image_surface_get_height(surface); }
  // Premultiplied ARGB32, native endian: 0xAARRGGBB.
  [[nodiscard]] std::uint32_t pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride is the length of a row in bytes and may exceed four times the width, so rows are
    // stepped by stride and columns by 4: pixel (2, 1) lies at stride + 8.
    return *reinterpret_cast<const std::uint32_t*>(
        data + y * cairo_image_surface_get_stride(surface) + 4 * x);
  }
  cairo_surface_t* surface;
};

TEST(WidgetRenderTest, EachFamilyAndSchemeDrawsAtThreePixelsPerPointOnItsBackground) {
  lc::testing::TemporaryDirectory directory;
  for (const bool medium : {false, true}) {
    for (const Scheme* scheme : {&light, &dark}) {
      const auto file =
          directory / (std::string(medium ? "medium-" : "small-") + scheme->name + ".png");
      // Asserted, because the checks after it need the file.
      ASSERT_EQ(render(cardView(medium, *scheme), "png", file), 0) << file;
      const Picture picture(file);
      ASSERT_EQ(cairo_surface_status(picture.surface), CAIRO_STATUS_SUCCESS);
      // Three pixels per point: 364 x 3 = 1092 and 170 x 3 = 510.
      EXPECT_EQ(picture.width(), medium ? 1092 : 510);
      EXPECT_EQ(picture.height(), 510);
      // With full alpha, premultiplied channels equal the plain ones, so the light scheme gives
      // 0xFFF5FAF2.
      const std::uint32_t background =
          0xFF000000u | (scheme->red << 16) | (scheme->green << 8) | scheme->blue;
      // Inside the content margin, on the right edge and the bottom edge.
      EXPECT_EQ(picture.pixel(picture.width() - 15, picture.height() / 2), background) << file;
      // The margin of 16 points is 48 pixels wide, so 12 pixels from the bottom and 15 from the
      // right lie well inside it, where no content is drawn.
      EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() - 12), background) << file;
      // The rounded corner leaves the very corner transparent.
      EXPECT_EQ(picture.pixel(0, 0) >> 24, 0u) << file;
      // Only the alpha byte is compared, as the shift drops the colour.
      EXPECT_EQ(picture.pixel(picture.width() - 1, picture.height() - 1) >> 24, 0u) << file;
    }
  }
}

TEST(WidgetRenderTest, SvgIsDrawnAtThePointSize) {
  lc::testing::TemporaryDirectory directory;
  // The same medium view as in the PNG test, but here the document keeps the point size, 364 by
  // 170, with no factor of three.
  ASSERT_EQ(render(cardView(true, dark), "svg", directory / "w.svg"), 0);
  const std::string svg = lc::readFile(directory / "w.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"364pt\""), std::string::npos);
  EXPECT_NE(svg.find("height=\"170pt\""), std::string::npos);
}

// A widget whose content is `depth` columns, one inside the other.
std::string deeplyNested(int depth) {
  // Each level adds one opening and one matching "]}", so the JSON stays well formed at any depth
  // and a refusal can only be about the nesting. Depth 1 gives a widget holding one empty column.
  std::string view = R"({"type":"widget","children":[)";
  for (int i = 0; i < depth; ++i) view += R"({"type":"column","children":[)";
  for (int i = 0; i < depth; ++i) view += "]}";
  return view + "]}";
}

TEST(WidgetRenderTest, RefusesBadRequestsWithAReasonAndWritesNothing) {
  lc::testing::TemporaryDirectory directory;
  struct Case {
    std::string view;
    const char* format;
    const char* reason;
  };
  // Each case has a single thing wrong, and `reason` is a part of the message that must appear.
  // For errors inside the tree it includes the path to the field, such as children[0].color. The
  // repeated "type" key has the same value twice and must be refused all the same.
  const Case cases[] = {
      {"{not json", "png", "invalid view JSON"},
      {R"({"type":"row"})", "png", "not a widget"},
      {R"({"type":"widget","children":[{"type":"hologram"}]})", "png", "unknown node type"},
      {cardView(false, light), "gif", "unknown picture format"},
      {R"({"type":"widget","children":[{"type":"row","alignment":"middle"}]})", "png",
       "children[0].alignment: unknown value"},
      {R"({"type":"widget","type":"widget"})", "png", "type: duplicate key"},
      {R"({"type":"widget","children":[{"type":"text","color":"teal"}]})", "png",
       "children[0].color: expected #RRGGBB"},
      {deeplyNested(70), "png", "nested too deeply"},
  };
  for (const Case& c : cases) {
    std::string problem;
    // All cases share one output path that no case may create, so a file left by any of them fails
    // the check below.
    EXPECT_NE(render(c.view, c.format, directory / "out.png", &problem), 0) << c.view;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    EXPECT_FALSE(std::filesystem::exists(directory / "out.png"));
  }
}

TEST(WidgetRenderTest, VietnameseTextsShapeWithoutMissingGlyphs) {
  const char* interface[] = {
      "Một phút ôn từ", "Chưa có thẻ cần ôn",  "Mở app để bắt đầu phiên học.",
      "Ôn ngay →",      "Hiện nghĩa",          "Ẩn nghĩa",
      "Thẻ tiếp theo",  "3 từ đến hạn",        "Ôn từ",
      "Luyện nói",      "Thử nhớ nghĩa của từ"};
  // Two of the font settings used by the card above: 12 semibold for the link column and 25 bold
  // rounded for the headline.
  const FontSpec sans{.size = 12, .weight = Weight::semibold};
  const FontSpec rounded{.size = 25, .weight = Weight::bold, .rounded = true};
  // Every text is tried in both fonts, since a glyph present in one may be missing from the other.
  for (const char* text : interface) {
    EXPECT_EQ(unknownGlyphCount(text, sans), 0) << text;
    EXPECT_EQ(unknownGlyphCount(text, rounded), 0) << text;
  }
  // Reads the real content from the source tree, so words added to it later are covered without
  // changing this test.
  const lc::ContentBundle bundle = lc::ContentBundle::load(
      lc::readFile(std::filesystem::path(QUIVO_SOURCE_DIR) / "data" / "content-bundle.json"));
  for (const lc::Word& word : bundle.words) {
    // Meanings are checked in the standard design and headwords in the rounded one, matching how
    // the card draws them.
    EXPECT_EQ(unknownGlyphCount(word.meaningVi, sans), 0) << word.meaningVi;
    EXPECT_EQ(unknownGlyphCount(word.headword, rounded), 0) << word.headword;
  }
}

}  // namespace
}  // namespace widgethost::render
