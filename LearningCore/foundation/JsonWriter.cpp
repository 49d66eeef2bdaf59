#include "LearningCore/foundation/JsonWriter.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace lc::json {

namespace {

std::string composed(const std::string& path, const std::string& problem) {
  return path.empty() ? problem : path + ": " + problem;
}

}  // namespace

EncodingError::EncodingError(std::string problem, std::string path)
    : Error(composed(path, problem)), path_(std::move(path)), problem_(std::move(problem)) {}

void EncodingError::prependKey(std::string_view key) {
  std::string path(key);
  if (!path_.empty() && path_.front() != '[') path += '.';
  path_ = path + path_;
  static_cast<Error&>(*this) = Error(composed(path_, problem_));
}

void EncodingError::prependIndex(std::size_t index) {
  std::string path = "[" + std::to_string(index) + "]";
  if (!path_.empty() && path_.front() != '[') path += '.';
  path_ = path + path_;
  static_cast<Error&>(*this) = Error(composed(path_, problem_));
}

bool isEncodableText(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

namespace {

// Whether any of the eight bytes in `word` must be escaped: a control
// character, '"' or '\\'. (The usual zero-byte test: exact for "any".)
constexpr bool needsEscape(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const std::uint64_t control = (word - ones * 0x20) & ~word;
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  const std::uint64_t isQuote = (quote - ones) & ~quote;
  const std::uint64_t isBackslash = (backslash - ones) & ~backslash;
  return ((control | isQuote | isBackslash) & highs) != 0;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::size_t before = out.size();
  out += '"';
  std::size_t runStart = 0;
  bool restIsValid = false;
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    // Bytes that need nothing go eight at a time: before the UTF-8 check,
    // only ASCII ones.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (needsEscape(word) || (!restIsValid && (word & 0x8080808080808080u) != 0)) break;
      i += 8;
    }
    if (i == size) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && !restIsValid) {
      // Everything before is ASCII, so a character starts here: one check
      // of the rest keeps ASCII text free of the cost.
      if (!simdjson::validate_utf8(text.data() + i, size - i)) {
        out.resize(before);
        throw EncodingError(invalidUtf8Message);
      }
      restIsValid = true;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text, runStart, i - runStart);
    runStart = i + 1;
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(text, runStart, size - runStart);
  out += '"';
}

namespace {

constexpr double powersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The shortest round-trip text of `number` when it is at least 1 in
// magnitude and has at most nine decimals with fewer than 2^50 as its
// digits, the common case of times and scores: the fewest decimals k that
// read back to the same double give the shortest digits (the division of an
// exact integer by an exact power of ten rounds as a reader does, and below
// 2^50 no two candidates tie). Fixed notation is then never longer than
// scientific, except for integers with trailing zeros, left to to_chars as
// every other value. False when it does not apply.
bool appendShortDecimal(std::string& out, double number) {
  const double magnitude = std::fabs(number);
  if (!(magnitude >= 1.0)) return false;
  for (int k = 0; k < 10; ++k) {
    const double scaled = magnitude * powersOfTen[k];
    if (scaled >= 1125899906842624.0) return false;  // 2^50
    const auto digits = static_cast<std::uint64_t>(std::llround(scaled));
    if (static_cast<double>(digits) / powersOfTen[k] != magnitude) continue;
    char buffer[32];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, digits).ptr;
    const auto length = static_cast<std::size_t>(end - buffer);
    if (k == 0) {
      std::size_t zeros = 0;
      while (zeros < length && buffer[length - 1 - zeros] == '0') ++zeros;
      if (zeros > 0) {
        const std::size_t significant = length - zeros;
        // "d.ddde+XX" against the plain digits: to_chars takes the shorter.
        const std::size_t scientific = significant + (significant > 1 ? 1 : 0) + 4;
        if (scientific < length) return false;
      }
      if (number < 0) out += '-';
      out.append(buffer, length);
      return true;
    }
    // Magnitude at least 1: the digits are longer than the decimals.
    if (number < 0) out += '-';
    out.append(buffer, length - static_cast<std::size_t>(k));
    out += '.';
    out.append(end - k, static_cast<std::size_t>(k));
    return true;
  }
  return false;
}

}  // namespace

void appendNumber(std::string& out, double number) {
  if (!std::isfinite(number)) throw EncodingError("cannot encode a non-finite number");
  // simdjson reads "-0" as the integer 0; "-0.0" keeps the sign.
  if (number == 0 && std::signbit(number)) {
    out += "-0.0";
    return;
  }
  if (appendShortDecimal(out, number)) return;
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  // Plain digits from 2^63 up would be read back as an integer, and past
  // 2^64 not at all: such a value keeps its exponent.
  if (std::fabs(number) >= 9223372036854775808.0 &&
      std::find_if(buffer, result.ptr, [](char c) { return c == '.' || c == 'e'; }) == result.ptr) {
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number,
                                     std::chars_format::scientific).ptr);
    return;
  }
  out.append(buffer, result.ptr);
}

void Writer::key(std::string_view name) {
  separate();
  appendQuoted(out_, name);
  out_ += ':';
  needsComma_ = false;
}

void Writer::value(std::string_view text) {
  separate();
  appendQuoted(out_, text);
  needsComma_ = true;
}

void Writer::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  needsComma_ = true;
}

void Writer::value(std::int64_t number) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_.append(buffer, result.ptr);
  needsComma_ = true;
}

void Writer::value(double number) {
  separate();
  appendNumber(out_, number);
  needsComma_ = true;
}

void Writer::null() {
  separate();
  out_ += "null";
  needsComma_ = true;
}

void Writer::raw(std::string_view json) {
  separate();
  out_ += json;
  needsComma_ = true;
}

}  // namespace lc::json
