#include "WidgetHost/ViewText.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace widgethost {
namespace {

using Lines = std::vector<std::string>;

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
  for (std::string& line : out) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return out;
}

Lines render(const ViewNode& node);

Lines inline1(const ViewNode& node) {
  // Children of a label, link or button read as one line.
  std::string line;
  for (const ViewNode& child : node.children) {
    for (const std::string& part : render(child)) {
      if (!line.empty() && !part.empty()) line += ' ';
      line += part;
    }
  }
  return {line};
}

Lines render(const ViewNode& node) {
  switch (node.type) {
    case ViewType::text:
      return {node.text};
    case ViewType::symbol:
      return {std::string(glyph(node.systemName))};
    case ViewType::label:
      return inline1(node);
    case ViewType::link:
      return {"› " + inline1(node).front()};
    case ViewType::button: {
      std::string inner = inline1(node).front();
      if (inner.empty()) inner = node.style.accessibilityLabel;
      return {(node.disabled ? "[ " + inner + " ]·off" : "[ " + inner + " ]")};
    }
    case ViewType::spacer:
      return {};
    case ViewType::divider:
      return {"────────"};
    case ViewType::row: {
      std::vector<Lines> blocks;
      std::vector<bool> dividers;
      for (const ViewNode& child : node.children) {
        blocks.push_back(render(child));
        dividers.push_back(child.type == ViewType::divider);
      }
      return sideBySide(blocks, dividers, 1);
    }
    case ViewType::column:
    case ViewType::widget: {
      Lines out;
      for (const ViewNode& child : node.children) {
        for (std::string& line : render(child)) out.push_back(std::move(line));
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
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!isZeroWidth(c)) ++width;
    i += length;
  }
  return width;
}

std::string viewText(const ViewNode& root) {
  const Lines body = render(root);
  const std::string title =
      " " + std::string(name(root.family)) + " · " + std::string(name(root.scheme)) + " ";
  const std::string footer = " tap: " + root.url + " ";
  const std::size_t width =
      std::max({widthOf(body), displayWidth(title), displayWidth(footer)}) + 2;
  const auto rule = [&](std::string_view left, std::string_view label, std::string_view right) {
    std::string line(left);
    line += "─";
    line += label;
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
