/*
 * Turns a view tree into boxed terminal text. viewText derives the available columns from the
 * root's family and hands them to render, which walks the tree recursively and returns a block of
 * lines per node. Width, font size and line limits travel down in a Context passed by value, so a
 * node's style reaches its subtree but not its siblings. Blocks travel back up: rows are joined by
 * sideBySide, columns are stacked, and viewText frames the result.
 */
#include "WidgetHost/ViewText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace widgethost {
namespace {

using Lines = std::vector<std::string>;

// Points of widget width per terminal column. Text of `referenceSize` points
// averages one column per character; larger text takes more.
constexpr double pointsPerColumn = 6;
constexpr double referenceSize = 12;
constexpr double contentMargin = 16;

// What a node inherits and the columns it is offered.
struct Context {
  std::size_t columns = 0;
  double fontSize = 17;
  std::optional<int> lineLimit;
  std::optional<double> minimumScaleFactor;
};

// A fixed frame width can narrow the offer but not widen it: 60 points give 10 columns when 23 are
// offered, while 300 points leave the 23. Fractions of a column are dropped.
Context inherit(const ViewNode& node, Context context) {
  if (node.style.font) context.fontSize = node.style.font->size;
  if (node.style.lineLimit) context.lineLimit = node.style.lineLimit;
  if (node.style.minimumScaleFactor) context.minimumScaleFactor = node.style.minimumScaleFactor;
  if (node.style.frame && node.style.frame->width) {
    context.columns = std::min(
        context.columns, static_cast<std::size_t>(*node.style.frame->width / pointsPerColumn));
  }
  return context;
}

// The code points of `text` as separate UTF-8 strings, combining marks kept
// with the character before them.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = std::min(text.size() - i, std::size_t{lead < 0x80   ? 1u
                                                                     : lead < 0xE0 ? 2u
                                                                     : lead < 0xF0 ? 3u
                                                                                   : 4u});
    const std::string_view piece = text.substr(i, length);
    if (!out.empty() && displayWidth(piece) == 0) {
      out.back() += piece;
    } else {
      out.emplace_back(piece);
    }
    i += length;
  }
  return out;
}

// `text` as the drawing shows it: wrapped at spaces to the characters that
// fit the offered columns at its font size, at most `lineLimit` lines, the
// last one cut with "…". A one-line text shrinks first, as far as its
// minimum scale factor allows.
Lines fitted(const std::string& text, const Context& context) {
  double scale = 1;
  // The smallest allowed scale is applied at once, without first testing whether the text fits at
  // full size.
  if (context.lineLimit == 1 && context.minimumScaleFactor) scale = *context.minimumScaleFactor;
  // For 23 columns at 17 points this gives 23 * 12 / 17 = 16 characters; with a scale of 0.5 it
  // gives 32, which the next line caps at 23.
  const auto perLine = static_cast<std::size_t>(std::max(
      1.0, static_cast<double>(context.columns) * referenceSize / (context.fontSize * scale)));
  // The cap is needed because a character still fills a whole terminal column however small its
  // font. The lower bounds of 1 make the loop below advance even when no columns are offered.
  const std::size_t width = std::min(perLine, std::max<std::size_t>(context.columns, 1));
  const std::vector<std::string> all = characters(text);
  Lines lines;
  std::size_t at = 0;
  while (at < all.size()) {
    // With a width of 5, "ab cdef" is first taken as "ab cd", then pulled back to the space,
    // giving "ab" and "cdef". Without a space in reach the line is cut at the full width, inside a
    // word if need be.
    std::size_t end = std::min(all.size(), at + width);
    if (end < all.size()) {
      // Break after the last space that fits, when there is one.
      for (std::size_t k = end; k > at; --k) {
        if (all[k - 1] == " ") {
          end = k;
          break;
        }
      }
    }
    std::string line;
    for (std::size_t k = at; k < end; ++k) line += all[k];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    at = end;
    while (at < all.size() && all[at] == " ") ++at;
    // Spaces were skipped just before, so text that has nothing but spaces left is not marked as
    // cut.
    if (context.lineLimit && lines.size() == static_cast<std::size_t>(*context.lineLimit) &&
        at < all.size()) {
      // Cut: the last line keeps room for the ellipsis.
      std::vector<std::string> last = characters(lines.back());
      while (last.size() + 1 > width && !last.empty()) last.pop_back();
      // At a width of 5 a last line "hello" becomes "hell…"; at a width of 1 just the ellipsis
      // remains.
      std::string cut;
      for (const std::string& piece : last) cut += piece;
      lines.back() = cut + "…";
      break;
    }
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// Wrapping relies on this list too, through displayWidth in characters: a mark left out of it
// could be split from its base character.
bool isZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B ||
         c == 0x200C || c == 0x200D;
}

std::string_view glyph(std::string_view systemName) {
  if (systemName == "arrow.right") return "→";
  if (systemName == "rectangle.on.rectangle") return "❐";
  if (systemName == "lightbulb") return "✦";
  if (systemName == "waveform") return "∿";
  return "◆";
}

std::size_t widthOf(const Lines& lines) {
  std::size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, displayWidth(line));
  return width;
}

std::string padded(const std::string& line, std::size_t width) {
  std::string out = line;
  const std::size_t used = displayWidth(line);
  if (used < width) out.append(width - used, ' ');
  return out;
}

// Joins blocks side by side; a divider becomes a vertical bar as tall as
// the tallest block.
Lines sideBySide(const std::vector<Lines>& blocks, const std::vector<bool>& dividers,
                 std::size_t gap) {
  std::size_t height = 0;
  for (const Lines& block : blocks) height = std::max(height, block.size());
  Lines out(height);
  bool first = true;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t width = dividers[i] ? 1 : widthOf(blocks[i]);
    // An empty block, such as a spacer's, drops out together with its gap and does not count as
    // the first block, so the row does not begin with a gap.
    if (width == 0) continue;
    for (std::size_t row = 0; row < height; ++row) {
      if (!first) out[row].append(gap, ' ');
      if (dividers[i]) {
        out[row] += "│";
      } else {
        out[row] += padded(row < blocks[i].size() ? blocks[i][row] : std::string(), width);
      }
    }
    first = false;
  }
  // Padding at the right edge would otherwise count in widthOf when this row is nested in another.
  for (std::string& line : out) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return out;
}

Lines render(const ViewNode& node, Context context);

Lines inline1(const ViewNode& node, const Context& context) {
  // Children of a label, link or button read as one line.
  std::string line;
  for (const ViewNode& child : node.children) {
    Context one = context;
    one.lineLimit = 1;
    for (const std::string& part : render(child, one)) {
      if (!line.empty() && !part.empty()) line += ' ';
      line += part;
    }
  }
  return {line};
}

// A child that takes whatever width is left in a row: a spacer, or a view
// whose frame reaches out to infinity.
bool isFlexible(const ViewNode& node) {
  return node.type == ViewType::spacer ||
         (node.style.frame && node.style.frame->maxWidth == infinity);
}

Lines render(const ViewNode& node, Context outer) {
  const Context context = inherit(node, outer);
  switch (node.type) {
    case ViewType::text: return fitted(node.text, context);
    case ViewType::symbol: return {std::string(glyph(node.systemName))};
    case ViewType::label: return inline1(node, context);
    case ViewType::link: {
      Context inner = context;
      // The marker "› " takes two columns. The comparison comes first because the unsigned
      // subtraction would wrap around at fewer than two.
      inner.columns = context.columns > 2 ? context.columns - 2 : 1;
      return {"› " + inline1(node, inner).front()};
    }
    case ViewType::button: {
      Context inner = context;
      inner.columns = context.columns > 4 ? context.columns - 4 : 1;
      std::string text = inline1(node, inner).front();
      if (text.empty()) text = node.style.accessibilityLabel;
      return {(node.disabled ? "[ " + text + " ]·off" : "[ " + text + " ]")};
    }
    case ViewType::spacer: return {};
    case ViewType::divider: return {"────────"};
    case ViewType::row: {
      // As the drawing's row does: the others first, each offered what is
      // left, then flexible children share the rest.
      std::vector<Lines> blocks(node.children.size());
      std::vector<bool> dividers;
      std::size_t used = 0;
      std::size_t flexible = 0;
      const auto left = [&] { return context.columns > used ? context.columns - used : 0; };
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        const ViewNode& child = node.children[i];
        dividers.push_back(child.type == ViewType::divider);
        if (isFlexible(child)) {
          ++flexible;
          continue;
        }
        Context offer = context;
        offer.columns = std::max<std::size_t>(1, left());
        blocks[i] = render(child, offer);
        // The extra 1 is the gap passed to sideBySide. With 23 columns and a first block 5 wide,
        // used becomes 6 and the next child is offered 17.
        used += (dividers.back() ? 1 : widthOf(blocks[i])) + 1;
      }
      if (flexible > 0) {
        Context share = context;
        // Gaps between the flexible children are taken off first: 17 columns left for two of them
        // give (17 - 1) / 2 = 8 each. The inner min keeps the subtraction from wrapping below
        // zero.
        share.columns =
            std::max<std::size_t>(1, (left() - std::min(left(), flexible - 1)) / flexible);
        for (std::size_t i = 0; i < node.children.size(); ++i) {
          if (isFlexible(node.children[i])) blocks[i] = render(node.children[i], share);
        }
      }
      return sideBySide(blocks, dividers, 1);
    }
    case ViewType::column:
    case ViewType::widget: {
      Lines out;
      for (const ViewNode& child : node.children) {
        for (std::string& line : render(child, context)) out.push_back(std::move(line));
      }
      return out;
    }
  }
  return {};
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Strips the length bits of the lead byte: "é" is C3 A9, so 0xC3 & 0x1F is 3, and the loop
    // adds six bits to reach 0xE9. isZeroWidth needs the full code point.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!isZeroWidth(c)) ++width;
    i += length;
  }
  return width;
}

// Small gives (170 - 32) / 6 = 23 columns, medium (364 - 32) / 6 = 55 with the fraction dropped.
// The widths repeat those in displaySize and must change together with them.
std::size_t textColumns(WidgetFamily family) {
  const double width = family == WidgetFamily::systemSmall ? 170 : 364;
  return static_cast<std::size_t>((width - 2 * contentMargin) / pointsPerColumn);
}

std::string viewText(const ViewNode& root) {
  const std::size_t columns = textColumns(root.family);
  const Lines body = render(root, Context{.columns = columns});
  const std::string title =
      " " + std::string(name(root.family)) + " · " + std::string(name(root.scheme)) + " ";
  const std::string footer = " tap: " + root.url + " ";
  // The 2 is the space inside each border. A long URL or an uncut line widens the whole box
  // instead of breaking the frame.
  const std::size_t width =
      std::max({columns, widthOf(body), displayWidth(title), displayWidth(footer)}) + 2;
  const auto rule = [&](std::string_view left, std::string_view label, std::string_view right) {
    std::string line(left);
    line += "─";
    line += label;
    // Starts one past the label's width to count the dash already written, so the rule comes out
    // as wide as a body line.
    for (std::size_t i = displayWidth(label) + 1; i < width; ++i) line += "─";
    line += right;
    return line + "\n";
  };
  std::string out = rule("╭", title, "╮");
  for (const std::string& line : body) out += "│ " + padded(line, width - 2) + " │\n";
  out += rule("╰", footer, "╯");
  return out;
}

}  // namespace widgethost
