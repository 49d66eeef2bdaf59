/*
 * Answers questions about UTF-8 text and converts it, leaning on ICU for the Unicode rules.
 * Trimming and validation walk the bytes in place, while case changes go through an
 * icu::UnicodeString and back. Cluster counts and boundaries share one break iterator per thread,
 * so each function sets its own text before moving it. The limit check tries cheaper counts first
 * and falls back on that iterator.
 */
#include "LearningCore/foundation/Text.h"

#include <simdjson.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lc::text {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8Of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The code points of valid UTF-8: its bytes less those that continue a
// sequence (10xxxxxx). Eight bytes at a time, one counter per byte lane;
// lanes are summed every 31 words, before the sum of eight could pass 255.
std::size_t codePointCountOfValidUtf8(std::string_view text) {
  constexpr std::uint64_t lowBits = 0x0101010101010101ULL;
  const std::size_t size = text.size();
  std::size_t continuation = 0;
  std::size_t at = 0;
  while (size - at >= 8) {
    std::uint64_t lanes = 0;
    // A lane gains at most 1 per word, so 31 words give at most 8 * 31 = 248 over all lanes, which
    // fits in the one byte that receives the sum; 32 words could reach 256.
    const std::size_t words = std::min<std::size_t>((size - at) / 8, 31);
    for (std::size_t word = 0; word < words; ++word, at += 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, text.data() + at, sizeof bytes);
      // Brings bits 7 and 6 of each byte down to bit 0 of its lane and keeps 1 where they read 10:
      // 0xA9 adds 1, 0xC3 adds 0. The mask removes bits that moved in from the neighbouring byte.
      lanes += (bytes >> 7) & ~(bytes >> 6) & lowBits;
    }
    // The multiplication gathers the sum of the eight lanes in the top byte, and the shift takes
    // it out.
    continuation += static_cast<std::size_t>((lanes * lowBits) >> 56);
  }
  for (; at < size; ++at) continuation += (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  return size - continuation;
}

// One character break iterator per thread, reused across calls.
icu::BreakIterator& characterIterator() {
  // If the initializer throws, the variable stays uninitialized and the thread's next call tries
  // again.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no character break rules");
    return made;
  }();
  return *iterator;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // U8_NEXT gives a negative code point for ill-formed bytes; they end the trimming and stay in
    // the result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    // `start` is the lower bound, so the backward step cannot enter what was trimmed in front. For
    // all-blank text, start has already reached length, this loop is skipped and the result is
    // empty, as isBlank() expects.
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::size_t graphemeCount(std::string_view text) {
  if (text.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  icu::BreakIterator& iterator = characterIterator();
  iterator.setText(utext, status);
  std::size_t count = 0;
  if (U_SUCCESS(status)) {
    // From offset 0, each next() lands on the end of one cluster, so the steps before DONE are the
    // cluster count.
    iterator.first();
    while (iterator.next() != icu::BreakIterator::DONE) ++count;
  }
  utext_close(utext);
  if (U_FAILURE(status)) throw std::runtime_error("cannot count characters");
  return count;
}

bool graphemeCountAtMost(std::string_view text, std::size_t limit) {
  // A grapheme cluster takes at least one byte, and at least one code point:
  // in valid UTF-8 a code point is a byte that does not continue a sequence.
  // Only a text with more code points than `limit` (combining marks, emoji
  // sequences, ill-formed bytes) needs the break iterator.
  if (text.size() <= limit) return true;
  // The code point count holds only for valid UTF-8, so validation comes first. With limit 5, a
  // precomposed "tiếng" fails the byte test at 7 bytes but passes here with 5 code points.
  if (simdjson::validate_utf8(text.data(), text.size()) &&
      codePointCountOfValidUtf8(text) <= limit) {
    return true;
  }
  return graphemeCount(text) <= limit;
}

std::vector<std::int32_t> graphemeBoundaries(std::u16string_view text) {
  // Offset 0 is present even for empty text. "e" plus U+0301 plus "a" gives 0, 2, 3.
  std::vector<std::int32_t> boundaries{0};
  if (text.empty()) return boundaries;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  icu::BreakIterator& iterator = characterIterator();
  iterator.setText(utext, status);
  if (U_SUCCESS(status)) {
    iterator.first();
    for (int32_t at = iterator.next(); at != icu::BreakIterator::DONE; at = iterator.next()) {
      boundaries.push_back(at);
    }
  }
  utext_close(utext);
  if (U_FAILURE(status)) throw std::runtime_error("cannot find character boundaries");
  return boundaries;
}

std::u16string toUtf16(std::string_view text) {
  const icu::UnicodeString unicode = fromUtf8(text);
  return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

std::string toUtf8(std::u16string_view text) {
  // `false` says the text has no terminating NUL; this constructor aliases the caller's buffer,
  // which outlives the temporary.
  return utf8Of(icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())));
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString unicode = fromUtf8(text);
  unicode.toLower(icu::Locale::getRoot());
  return utf8Of(unicode);
}

std::string folded(std::string_view text, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no NFD data");
  const icu::UnicodeString decomposed = nfd->normalize(fromUtf8(text), status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // Precomposed "ế" has become e, U+0302 and U+0301 by now; both marks are dropped and "e" is
    // left.
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  // Lower-casing comes last, so the locale's rules see bare letters: Turkish turns "I" into "ı".
  kept.toLower(icu::Locale(std::string(locale).c_str()));
  return utf8Of(kept);
}

std::string currentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    // A variable that is set but empty is passed over like an unset one.
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      std::string locale(value);
      // Cuts the encoding and modifier: "vi_VN.UTF-8" becomes "vi_VN", and "C.UTF-8" becomes the
      // "C" tested next.
      locale = locale.substr(0, locale.find_first_of(".@"));
      if (locale == "C" || locale == "POSIX") return "en_US_POSIX";
      return locale;
    }
  }
  return icu::Locale::getDefault().getName();
}

}  // namespace lc::text
