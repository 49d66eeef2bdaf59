#include "LearningCore/foundation/JsonWriter.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>

namespace lc::json {

bool isEncodableText(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::size_t before = out.size();
  out += '"';
  std::size_t runStart = 0;
  bool restIsValid = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && !restIsValid) {
      // Everything before is ASCII, so a character starts here: one check
      // of the rest keeps ASCII text free of the cost.
      if (!simdjson::validate_utf8(text.data() + i, text.size() - i)) {
        out.resize(before);
        throw EncodingError(invalidUtf8Message);
      }
      restIsValid = true;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, runStart, i - runStart);
    runStart = i + 1;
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
  out.append(text, runStart, text.size() - runStart);
  out += '"';
}

void appendNumber(std::string& out, double number) {
  if (!std::isfinite(number)) throw EncodingError("cannot encode a non-finite number");
  // simdjson reads "-0" as the integer 0; "-0.0" keeps the sign.
  if (number == 0 && std::signbit(number)) {
    out += "-0.0";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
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
