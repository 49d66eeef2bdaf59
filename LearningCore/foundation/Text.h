// Unicode text services on UTF-8 strings (ICU): trimming, blankness,
// grapheme clusters, lower-casing and locale-aware folding, and conversion to
// and from UTF-16, whose offsets some records use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lc::text {

// Strips Unicode white space and line breaks (the White_Space property:
// U+0009...U+000D, U+0020, U+0085, U+00A0, U+2028, U+3000, ...) from both
// ends. Invalid UTF-8 is left as it is.
[[nodiscard]] std::string_view trimmed(std::string_view text);
// Nothing left after trimming.
[[nodiscard]] bool isBlank(std::string_view text);

[[nodiscard]] bool isValidUtf8(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
[[nodiscard]] std::size_t graphemeCount(std::string_view text);
// True when `text` has at most `limit` grapheme clusters; counts clusters only
// when the byte length could exceed the limit.
[[nodiscard]] bool graphemeCountAtMost(std::string_view text, std::size_t limit);

// Grapheme cluster boundaries as UTF-16 offsets, from 0 to text.size().
[[nodiscard]] std::vector<std::int32_t> graphemeBoundaries(std::u16string_view text);

[[nodiscard]] std::u16string toUtf16(std::string_view text);
[[nodiscard]] std::string toUtf8(std::u16string_view text);

// Full lower-casing, independent of the locale ("İ" becomes "i̇").
[[nodiscard]] std::string lowercased(std::string_view text);

// Case and diacritic folding for a locale: canonical decomposition, nonspacing
// marks dropped, lower-cased with the locale's rules. "Đi" folds to "đi",
// "ế" to "e"; the letter đ itself has no decomposition and stays.
[[nodiscard]] std::string folded(std::string_view text, std::string_view locale);

// The process's current locale name for folding ("en_US"), from LC_ALL,
// LC_CTYPE or LANG, else ICU's default.
[[nodiscard]] std::string currentLocale();

}  // namespace lc::text
