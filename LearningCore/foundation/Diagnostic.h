// Building the developer-facing detail of a refusal (LearningError::detail):
// where a record sits in its document and how a value read. Values are
// quoted as JSON strings and cut short, so a detail stays one readable line
// whatever the document holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lc::diagnostic {

// `text` as a JSON string literal, control characters escaped, cut after
// `limit` code points with "…" inside the quotes. Bytes that are not UTF-8
// are shown as \xHH.
[[nodiscard]] std::string quote(std::string_view text, std::size_t limit = 60);

// A record of a list by index and, when it has one, id: `words[2] "word-tea"`
// or `words[2]`.
[[nodiscard]] std::string record(std::string_view list, std::size_t index, std::string_view id);

// The refusal of an id seen before in the same list:
// `songs[3]: id "s1" repeats songs[0]`.
[[nodiscard]] std::string repeatedId(std::string_view list, std::size_t index, std::string_view id,
                                     std::size_t first);

}  // namespace lc::diagnostic
