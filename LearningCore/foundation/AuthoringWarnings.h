// Warnings for a document that passes every rule but probably should not:
// keys that differ from a known key only by case or one edit ("meaningVI"),
// which the reader would ignore as unknown, and text that looks
// double-encoded (UTF-8 read as Windows-1252 and saved again: "Ã´", "á»").
// Each warning reads "PATH: what", in English, for the author.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"

namespace lc::authoring {

// The declared keys of the records, in declaration order.
template <class... Records>
std::vector<std::string_view> keysOf() {
  std::vector<std::string_view> keys;
  (std::apply([&](const auto&... field) { (keys.push_back(field.name), ...); },
              json::fieldsOf<Records>),
   ...);
  return keys;
}

// The number of single-character edits between two texts, counted in bytes.
[[nodiscard]] std::size_t editDistance(std::string_view a, std::string_view b);

// True when `text` holds a character sequence that reads as UTF-8 bytes
// decoded one byte per character: a lead byte (U+00C2...U+00F4) followed by a
// continuation byte (U+0080...U+00BF, or its Windows-1252 character).
[[nodiscard]] bool looksDoubleEncoded(std::string_view text);

// The warnings for the JSON document `json` (which must parse): unknown keys
// near a key of `knownKeys`, and double-encoded strings, in document order.
[[nodiscard]] std::vector<std::string> documentWarnings(
    std::string_view json, const std::vector<std::string_view>& knownKeys);

}  // namespace lc::authoring
