/*
 * Builds the one-line fragments that error details are made of: a quoted value, a record's place
 * in its list, and the sentence for an id met twice. quote() walks the text one UTF-8 sequence at
 * a time, with sequenceLength() setting the size of each step, so a cut falls between characters.
 * The record builders pass ids through quote() but copy the list name as given.
 */
#include "LearningCore/foundation/Diagnostic.h"

#include <cstdio>

namespace lc::diagnostic {
namespace {

// The length of the UTF-8 sequence starting at `at`, or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // Overlong three- and four-byte forms, surrogates and values past U+10FFFF.
  if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
  if (lead == 0xED && byte(at + 1) > 0x9F) return 0;
  if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;
  if (lead == 0xF4 && byte(at + 1) > 0x8F) return 0;
  return length;
}

}  // namespace

std::string quote(std::string_view text, std::size_t limit) {
  std::string out = "\"";
  std::size_t shown = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Tested only while text remains, so exactly `limit` characters print in full and one more
    // brings the ellipsis: with a limit of 2, abc gives "ab…".
    if (shown == limit) {
      out += "…";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequenceLength(text, at);
    char escape[8];
    // A bad byte advances by one, so reading resumes at the next byte; it counts as one shown
    // character.
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
      at += 1;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      at += 1;
    } else if (c == '\n') {
      out += "\\n";
      at += 1;
    } else if (c == '\t') {
      out += "\\t";
      at += 1;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
      at += 1;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
    ++shown;
  }
  out += '"';
  return out;
}

std::string record(std::string_view list, std::size_t index, std::string_view id) {
  std::string out(list);
  out += '[';
  out += std::to_string(index);
  out += ']';
  if (!id.empty()) {
    out += ' ';
    out += quote(id);
  }
  return out;
}

std::string repeatedId(std::string_view list, std::size_t index, std::string_view id,
                       std::size_t first) {
  // Both calls pass an empty id to get the bare place, since the id is quoted once between them.
  return record(list, index, {}) + ": id " + quote(id) + " repeats " + record(list, first, {});
}

}  // namespace lc::diagnostic
