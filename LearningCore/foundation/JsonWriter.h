// A compact streaming JSON writer: keys in the order given, strings escaped
// per RFC 8259, doubles in the shortest text that reads back to the same
// value. What the reader would refuse is refused here, with EncodingError:
// text (keys and values) that is not valid UTF-8, and non-finite numbers,
// which have no JSON form. So whatever is written reads back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "LearningCore/foundation/DecodingError.h"

namespace lc::json {

inline constexpr const char* invalidUtf8Message = "cannot encode text that is not valid UTF-8";

class Writer {
 public:
  // What an instant's number counts from: the documents' reference date
  // (seconds since 2001-01-01T00:00:00Z), or the Unix epoch for callers
  // that speak Unix seconds (the C interface).
  enum class InstantBase { referenceDate, unixEpoch };

  explicit Writer(std::string& out, InstantBase instantBase = InstantBase::referenceDate)
      : out_(out), instantBase_(instantBase) {}

  [[nodiscard]] InstantBase instantBase() const { return instantBase_; }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(std::string_view name);  // throws EncodingError for invalid UTF-8
  // A key known to need no escaping (printable ASCII without '"' or '\\'),
  // such as a declared field name: appended as it is.
  void plainKey(std::string_view name) {
    separate();
    out_ += '"';
    out_.append(name);
    out_.append("\":", 2);
    needsComma_ = false;
  }
  void value(std::string_view text);  // throws EncodingError for invalid UTF-8
  void value(const char* text) { value(std::string_view(text)); }
  void value(bool flag);
  void value(std::int64_t number);
  void value(double number);  // throws EncodingError for NaN and infinities
  void null();
  // Appends already-encoded JSON as one value.
  void raw(std::string_view json);

 private:
  void separate() {
    if (needsComma_) out_ += ',';
  }
  void open(char bracket) {
    separate();
    out_ += bracket;
    needsComma_ = false;
  }
  void close(char bracket) {
    out_ += bracket;
    needsComma_ = true;
  }

  std::string& out_;
  InstantBase instantBase_;
  bool needsComma_ = false;
};

// Whether `name` can be written as a key without escaping (Writer::plainKey).
[[nodiscard]] constexpr bool isPlainKey(std::string_view name) {
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

// Whether `text` is valid UTF-8, the condition for writing it as a string.
[[nodiscard]] bool isEncodableText(std::string_view text);
// Appends `text` as a quoted, escaped JSON string; throws EncodingError,
// leaving `out` as it was, when `text` is not valid UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included).
void appendQuoted(std::string& out, std::string_view text);
// The shortest round-trip text of a finite double ("0.1", "1e+21"); negative
// zero is "-0.0", since readers take "-0" for the integer 0.
void appendNumber(std::string& out, double number);

}  // namespace lc::json
