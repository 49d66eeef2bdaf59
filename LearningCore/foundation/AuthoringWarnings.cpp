/*
 * Turns a JSON document into a list of text warnings in one recursive, depth-first walk. The walk
 * carries the path of the current value and appends to one shared list. Object keys go through the
 * near-miss test, string values through the double-encoding test, which decodes bytes into code
 * points and then looks at neighbouring pairs. Nothing is kept between calls.
 */
#include "LearningCore/foundation/AuthoringWarnings.h"

#include <algorithm>
#include <cstdint>

#include "LearningCore/foundation/Diagnostic.h"

namespace lc::authoring {
namespace {

// Bytes outside A to Z pass through unchanged, so multi-byte UTF-8 characters must match exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The code points of `text`; bytes that are not UTF-8 count as themselves.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask drops the lead byte's length bits. For the bytes C3 B4 the length is 2, 0xFF >> 3
    // is 0x1F, and (3 << 6) | 0x34 gives U+00F4.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The byte a Windows-1252 reading gave this character, for 0x80...0xBF.
bool isContinuationCharacter(char32_t c) {
  if (c >= 0xA0 && c <= 0xBF) return true;
  // Windows-1252's characters for the bytes 0x80...0x9F.
  static constexpr char32_t windows1252[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                             0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                             0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  // Windows-1252 leaves a few bytes of this range unassigned, so they can survive as control
  // characters of the same number; the second test catches those.
  return std::ranges::find(windows1252, c) != std::end(windows1252) || (c >= 0x80 && c <= 0x9F);
}

void walk(json::Element element, const std::string& path,
          const std::vector<std::string_view>& knownKeys, std::vector<std::string>& out) {
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      const json::Object object = element.get_object().value_unsafe();
      for (const auto member : object) {
        const std::string child =
            path.empty() ? std::string(member.key) : path + "." + std::string(member.key);
        // The known keys are one flat list: a key of one record is accepted at any depth, even
        // inside another record.
        if (std::ranges::find(knownKeys, member.key) == knownKeys.end()) {
          for (const std::string_view known : knownKeys) {
            if (equalIgnoringCase(known, member.key) || editDistance(known, member.key) == 1) {
              out.push_back(child + ": unknown key, ignored; did you mean \"" + std::string(known) +
                            "\"?");
              // One warning per key: the first near match in list order wins.
              break;
            }
          }
        }
        walk(member.value, child, knownKeys, out);
      }
      break;
    }
    case simdjson::dom::element_type::ARRAY: {
      std::size_t index = 0;
      const json::Array array = element.get_array().value_unsafe();
      for (const json::Element item : array) {
        walk(item, path + "[" + std::to_string(index++) + "]", knownKeys, out);
      }
      break;
    }
    case simdjson::dom::element_type::STRING: {
      const std::string_view text = element.get_string().value_unsafe();
      if (looksDoubleEncoded(text)) {
        out.push_back(path + ": " + diagnostic::quote(text, 40) +
                      " looks double-encoded (UTF-8 read as Windows-1252); save the source as "
                      "UTF-8 and copy the text again");
      }
      break;
    }
    default: break;
  }
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row serves the whole table: `diagonal` saves the previous row's value at j - 1 before it
    // is overwritten. Swapped letters cost two edits, so "levle" is 2 away from "level" and draws
    // no suggestion.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool looksDoubleEncoded(std::string_view text) {
  const std::vector<char32_t> characters = codePoints(text);
  // Writing i + 1 < size, not i < size - 1, keeps empty text from wrapping around. U+00C3 followed
  // by U+00B4 matches; a correctly saved U+00F4 followed by "n" does not.
  for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
    if (characters[i] >= 0xC2 && characters[i] <= 0xF4 &&
        isContinuationCharacter(characters[i + 1])) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> documentWarnings(std::string_view json,
                                          const std::vector<std::string_view>& knownKeys) {
  std::vector<std::string> out;
  // The root's path is empty, so its members are reported without a leading dot.
  walk(json::parse(json), {}, knownKeys, out);
  return out;
}

}  // namespace lc::authoring
