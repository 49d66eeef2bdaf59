/*
 * Wraps ICU regular expressions behind views of UTF-8 and UTF-16 text. The constructor compiles
 * the pattern once; each search then opens the caller's text as a UText, which reads it in place,
 * and runs a fresh matcher over it. Both findAll overloads share one loop, since a UText hides the
 * encoding.
 */
#include "LearningCore/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <stdexcept>
#include <string>

namespace lc {
namespace {

// Closes a UText on every path.
struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

std::vector<TextRange> findAllIn(const icu::RegexPattern& pattern, UText* text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
  if (U_FAILURE(status)) throw std::runtime_error("cannot create a regular expression matcher");
  matcher->reset(text);
  std::vector<TextRange> ranges;
  // find() also returns false on an error, so the status is checked again after the loop to tell a
  // failed search from the end of the matches.
  while (matcher->find(status) && U_SUCCESS(status)) {
    // Offsets are in the text's own units, which is why one loop serves both encodings: in "né1"
    // the digit starts at 3 in UTF-8 and at 2 in UTF-16.
    const int64_t start = matcher->start64(status);
    const int64_t end = matcher->end64(status);
    ranges.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
  }
  if (U_FAILURE(status)) throw std::runtime_error("regular expression search failed");
  return ranges;
}

UTextPtr openUtf8(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  UTextPtr text(utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
  if (U_FAILURE(status)) throw std::runtime_error("cannot open text");
  return text;
}

}  // namespace

Regex::Regex(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                     pattern.data(), static_cast<int32_t>(pattern.size()))),
                                 0, parseError, status));
  if (U_FAILURE(status)) {
    throw std::invalid_argument("invalid regular expression: " + std::string(pattern));
  }
}

// Defaulted here because destroying the unique_ptr needs the complete icu::RegexPattern, which the
// header only forward-declares.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

bool Regex::matches(std::string_view utf8) const {
  // Declared before the matcher, so it is closed after the matcher that reads it is gone.
  const UTextPtr text = openUtf8(utf8);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
  if (U_FAILURE(status)) throw std::runtime_error("cannot create a regular expression matcher");
  matcher->reset(text.get());
  const bool matched = matcher->matches(status);
  // An ICU error during the match counts as no match here, whereas findAll throws.
  return U_SUCCESS(status) && matched;
}

std::vector<TextRange> Regex::findAll(std::string_view utf8) const {
  const UTextPtr text = openUtf8(utf8);
  return findAllIn(*pattern_, text.get());
}

std::vector<TextRange> Regex::findAll(std::u16string_view utf16) const {
  UErrorCode status = U_ZERO_ERROR;
  UTextPtr text(
      utext_openUChars(nullptr, utf16.data(), static_cast<int64_t>(utf16.size()), &status));
  if (U_FAILURE(status)) throw std::runtime_error("cannot open text");
  return findAllIn(*pattern_, text.get());
}

}  // namespace lc
