// A compiled ICU regular expression (case-sensitive, Unicode property
// classes). The pattern is immutable and may be shared between threads; each
// call uses its own matcher.
#pragma once

#include <unicode/uversion.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace lc {

// A match as offsets into the searched text (bytes for UTF-8, code units for
// UTF-16).
struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

class Regex {
 public:
  // Throws std::invalid_argument when ICU rejects the pattern.
  explicit Regex(std::string_view pattern);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // The pattern matches the whole text.
  [[nodiscard]] bool matches(std::string_view utf8) const;
  // All non-overlapping matches, left to right.
  [[nodiscard]] std::vector<TextRange> findAll(std::string_view utf8) const;
  [[nodiscard]] std::vector<TextRange> findAll(std::u16string_view utf16) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace lc
