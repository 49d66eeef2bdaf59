/*
 * Turns a failed decode of a file into a message with the file's name and, where one is known, the
 * line and column. firstJsonFault() looks for UTF-16, then for bytes that are not UTF-8, then for
 * the first grammar fault, which Scanner finds. When the bytes prove to be JSON, placeOfPath()
 * runs the same Scanner with a key path as its target and reports where that value starts.
 * describeDecodingError() and describeRefusal() join these pieces, and DocumentError takes such a
 * text as its what(). Offsets count from after a byte-order mark, so a scan and its line count
 * must use the same stripped view.
 */
#include "LearningCore/foundation/DocumentFile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace lc {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// simdjson's default limit of nesting.
constexpr std::size_t maximumDepth = 1024;

// Goes through unsigned char because a plain char may be signed: bytes from 0x80 up would then
// fail the range tests and reach the <cctype> functions as negative values.
unsigned char byteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const unsigned char lead = byteAt(text, at);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byteAt(text, at + i) & 0xC0) != 0x80) return 0;
  }
  const unsigned char second = byteAt(text, at + 1);
  // The second byte settles what the lead alone cannot: E0 80 80 would be overlong, ED A0 80 a
  // surrogate, and F4 90 80 80 a value past U+10FFFF. It is in bounds, since length is at least 2
  // here.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

struct Position {
  std::size_t line = 1;
  std::size_t column = 1;  // in characters
  std::size_t byte = 1;    // in bytes, within the line
};

// An offset at the end of the text gives the place just after the last character, where
// end-of-file faults point. In `aé"` the quote has offset 3 and comes out as column 3 but byte 4,
// because é takes two bytes and its continuation byte adds no column.
Position positionOf(std::string_view text, std::size_t offset) {
  Position position;
  for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
    const unsigned char c = byteAt(text, at);
    if (c == '\n') {
      ++position.line;
      position.column = 1;
      position.byte = 1;
      continue;
    }
    ++position.byte;
    if ((c & 0xC0) != 0x80) ++position.column;
  }
  return position;
}

std::string lineColumn(std::string_view text, std::size_t offset) {
  const Position position = positionOf(text, offset);
  return std::to_string(position.line) + ":" + std::to_string(position.column);
}

struct Fault {
  std::size_t offset;
  std::string expected;
};

// A one-pass check of JSON's grammar (RFC 8259) that stops at the first fault
// and, on request, notes where the value at `target` starts. The nesting is
// kept in an explicit stack, so a deeply nested file cannot exhaust the call
// stack.
class Scanner {
 public:
  // Both views are borrowed, so the text and the target must outlive the scanner. An empty target
  // turns the noting of places off.
  Scanner(std::string_view text, std::string_view target) : text_(text), target_(target) {}

  // Runs a state machine: `want` holds what the grammar allows next, and each turn skips white
  // space, reads one token and sets the next state. For [1] the states are value, valueOrClose,
  // commaOrClose and end. Call it once per Scanner, since at_ and the frames are not reset.
  std::optional<Fault> run() {
    Want want = Want::value;
    while (true) {
      skipSpace();
      if (want == Want::end) {
        if (at_ < text_.size()) {
          return fault("expected the end of the document after its top-level value");
        }
        return std::nullopt;
      }
      // Past this check at_ is inside the text, so the cases below may read the character there.
      if (at_ == text_.size()) return endFault(want);
      const char c = text_[at_];
      switch (want) {
        case Want::value:
        case Want::valueOrClose:
        case Want::valueAfterComma:
          if (c == ']' && want == Want::valueOrClose) {
            ++at_;
            want = close();
            continue;
          }
          // Kept apart from valueOrClose so that [] passes while [1,] is refused at its bracket.
          if (c == ']' && want == Want::valueAfterComma) {
            return fault("expected a value after ',' (JSON allows no comma before ']')");
          }
          if (auto problem = value(want)) return problem;
          continue;
        case Want::keyOrClose:
        case Want::key:
          if (c == '}' && want == Want::keyOrClose) {
            ++at_;
            want = close();
            continue;
          }
          if (c == '}') return fault("expected a key after ',' (JSON allows no comma before '}')");
          if (c == '\'') return fault("expected a key in double quotes, not single quotes");
          if (c != '"') {
            return fault(want == Want::keyOrClose ? "expected a key in double quotes or '}'"
                                                  : "expected a key in double quotes");
          }
          {
            const std::size_t start = at_;
            if (auto problem = string()) return problem;
            // string() has left at_ just past the closing quote, so the key is at_ - start - 2
            // bytes long: for "id" at offset 5, at_ is 9 and the length 2. currentPath() needs the
            // key once the member's value is reached.
            frames_.back().key = std::string(text_.substr(start + 1, at_ - start - 2));
          }
          want = Want::colon;
          continue;
        case Want::colon:
          if (c != ':') return fault("expected ':' after the key");
          ++at_;
          want = Want::value;
          continue;
        case Want::commaOrClose: {
          Frame& frame = frames_.back();
          if (c == ',') {
            ++at_;
            if (frame.isObject) {
              want = Want::key;
            } else {
              // Moves on before the next value is read, so that currentPath() names that value:
              // [1] after the first comma.
              ++frame.index;
              want = Want::valueAfterComma;
            }
            continue;
          }
          if (c == (frame.isObject ? '}' : ']')) {
            ++at_;
            want = close();
            continue;
          }
          return fault(frame.isObject ? "expected ',' or '}' after an object member"
                                      : "expected ',' or ']' after an array element");
        }
        case Want::end: break;
      }
    }
  }

  // Where the value at the target path, or its nearest existing ancestor,
  // starts.
  [[nodiscard]] std::size_t targetOffset() const { return targetOffset_; }

 private:
  // valueOrClose and keyOrClose follow an opening bracket, where an empty container may close;
  // valueAfterComma and key follow a comma, where it may not.
  enum class Want {
    value,
    valueOrClose,
    valueAfterComma,
    keyOrClose,
    key,
    colon,
    commaOrClose,
    end
  };

  // One open container. Its path is fixed when it opens; after that an object changes only key and
  // an array only index.
  struct Frame {
    bool isObject;
    std::string path;  // of this container
    std::string key;   // the member being read
    std::size_t index = 0;
  };

  // The fault is placed at at_, so a caller must not step past the offending character first.
  std::optional<Fault> fault(std::string expected) const { return Fault{at_, std::move(expected)}; }

  // Nothing is left to read here, so the message depends on the state alone. With no container
  // open the text held only white space, if anything, hence the wording about an empty document.
  std::optional<Fault> endFault(Want want) const {
    switch (want) {
      case Want::key:
      case Want::keyOrClose: return fault("expected a key or '}', found the end of the file");
      case Want::colon: return fault("expected ':', found the end of the file");
      case Want::commaOrClose:
        return fault(frames_.back().isObject ? "expected ',' or '}', found the end of the file"
                                             : "expected ',' or ']', found the end of the file");
      default:
        return fault(text_.empty() || frames_.empty()
                         ? "expected a value, found an empty document"
                         : "expected a value, found the end of the file");
    }
  }

  void skipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // The state after a value ends, at the top level or inside a container.
  Want afterValue() const { return frames_.empty() ? Want::end : Want::commaOrClose; }

  // The caller has already stepped over the bracket. The pop comes first because afterValue() must
  // look at the enclosing container, not at the one that just ended.
  Want close() {
    frames_.pop_back();
    return afterValue();
  }

  // The path of the value about to be read, in the form of the readers' key paths: an array at
  // words with index 1 gives words[1], and the member exampleVi of that object gives
  // words[1].exampleVi. A top-level key gets no dot before it.
  std::string currentPath() const {
    if (frames_.empty()) return {};
    const Frame& frame = frames_.back();
    if (!frame.isObject) return frame.path + "[" + std::to_string(frame.index) + "]";
    return frame.path.empty() ? frame.key : frame.path + "." + frame.key;
  }

  // Keeps the longest path that equals the target or leads to it, so a target that does not exist
  // falls back to its nearest ancestor. The character after the prefix must be a dot or a bracket:
  // for words[1].id, both words and words[1] count, but word does not. Between equal paths the
  // first stays, as with a repeated key.
  void noteValue(const std::string& path) {
    const bool encloses = path.empty() || target_ == path ||
                          (target_.size() > path.size() && target_.starts_with(path) &&
                           (target_[path.size()] == '.' || target_[path.size()] == '['));
    if (encloses && (!found_ || path.size() > bestLength_)) {
      found_ = true;
      bestLength_ = path.size();
      targetOffset_ = at_;
    }
  }

  // Reads a scalar whole, but of a container only the opening bracket; run() then goes through the
  // contents. On success `want` holds the next state.
  std::optional<Fault> value(Want& want) {
    const char c = text_[at_];
    // Noted before at_ moves, so the offset is that of the value's first character.
    if (!target_.empty()) noteValue(currentPath());
    if (c == '{' || c == '[') {
      // Checked before the push, so 1024 containers may be open at once and one more is a fault at
      // its own bracket.
      if (frames_.size() == maximumDepth) {
        return fault("nesting deeper than " + std::to_string(maximumDepth) + " levels");
      }
      // currentPath() is evaluated while the parent is still the top frame, which makes it the
      // path of the new container.
      frames_.push_back(Frame{.isObject = c == '{', .path = currentPath(), .key = {}});
      ++at_;
      want = c == '{' ? Want::keyOrClose : Want::valueOrClose;
      return std::nullopt;
    }
    if (c == '"') {
      if (auto problem = string()) return problem;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (auto problem = number()) return problem;
    } else if (c == 't' || c == 'f' || c == 'n') {
      if (auto problem = literal()) return problem;
    } else if (c == '\'') {
      return fault("expected a value; strings take double quotes, not single quotes");
    } else {
      return fault(
          "expected a value (a string, number, object, array, true, "
          "false or null)");
    }
    want = afterValue();
    return std::nullopt;
  }

  // The four hexadecimal digits after "\\u" (at_ on the 'u') as `value`,
  // leaving at_ after them; a fault at the first bad digit when they are not.
  std::optional<Fault> codeUnit(unsigned& value) {
    value = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
      if (at_ + i >= text_.size() || !std::isxdigit(byteAt(text_, at_ + i))) {
        return Fault{at_ + i, "expected four hexadecimal digits after \\u"};
      }
      const int digit = std::tolower(byteAt(text_, at_ + i));
      value = value * 16 + static_cast<unsigned>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
    }
    at_ += 5;
    return std::nullopt;
  }

  // Starts on the opening quote and, on success, ends just past the closing one. Bytes from 0x80
  // up pass unexamined here, since firstJsonFault() checks the UTF-8 before it scans.
  std::optional<Fault> string() {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const unsigned char c = byteAt(text_, at_);
      if (c == '"') {
        ++at_;
        return std::nullopt;
      }
      if (c == '\\') {
        ++at_;
        // A backslash that ends the text leaves the loop and is reported as an unclosed string.
        if (at_ == text_.size()) break;
        const char escape = text_[at_];
        if (escape == 'u') {
          // at_ is on the u, so this is the backslash. It is saved because codeUnit() moves at_
          // on, while a surrogate fault should point at the escape.
          const std::size_t escapeStart = at_ - 1;
          unsigned unit = 0;
          if (auto problem = codeUnit(unit)) return problem;
          // A surrogate escape stands for a character only as a high one
          // followed at once by an escaped low one.
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fault{escapeStart,
                         "a lone low surrogate escape (\\uDC00 to \\uDFFF) with no high "
                         "surrogate before it"};
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (at_ + 1 < text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
              ++at_;
              if (auto problem = codeUnit(low)) return problem;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
              return Fault{escapeStart,
                           "a lone high surrogate escape (\\uD800 to \\uDBFF) with no low "
                           "surrogate escape after it"};
            }
          }
          continue;
        }
        if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
          return fault(
              "expected an escape: \\\" \\\\ \\/ \\b \\f \\n \\r \\t "
              "or \\uXXXX");
        }
        ++at_;
        continue;
      }
      if (c == '\n' || c == '\r')
        return fault("expected '\"' to close the string before the line ends");
      if (c < 0x20) return fault("a control character in a string: write it as an escape");
      ++at_;
    }
    return fault("expected '\"' to close the string, found the end of the file");
  }

  std::optional<Fault> digits(const char* expected) {
    if (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9') return fault(expected);
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return std::nullopt;
  }

  // Takes the optional minus, integer, fraction and exponent in turn and stops at the first
  // character that fits none of them. That character is left to run(): in [12a] the fault is at
  // the a, where a comma or bracket was due.
  std::optional<Fault> number() {
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
      // A leading 0 must stand alone: 0.5 passes, while 05 is a fault at the 5.
      if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        return fault("expected no digit after a leading 0");
      }
    } else if (auto problem = digits("expected a digit")) {
      return problem;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (auto problem = digits("expected a digit after the decimal point")) return problem;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (auto problem = digits("expected a digit in the exponent")) return problem;
    }
    // strtod needs a terminated string, which a view does not promise, hence the copy. 1e400 fits
    // the grammar but overflows to infinity and is refused; 1e-400 is merely tiny and passes.
    const std::string written(text_.substr(start, at_ - start));
    if (std::isinf(std::strtod(written.c_str(), nullptr))) {
      return Fault{start, "a number too large for a 64-bit floating-point value"};
    }
    return std::nullopt;
  }

  // A failed match leaves at_ on the first letter, so tru is reported at its t. Letters after a
  // full word, as in trues, are left for run() to refuse.
  std::optional<Fault> literal() {
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return std::nullopt;
      }
    }
    return fault(
        "expected a value (a string, number, object, array, true, "
        "false or null)");
  }

  std::string_view text_;
  std::string_view target_;
  std::size_t at_ = 0;
  std::vector<Frame> frames_;
  // Tells "nothing noted yet" from a noted top-level value, whose path also has length 0.
  bool found_ = false;
  std::size_t bestLength_ = 0;
  // Stays 0, the start of the text, when the target is empty or no value was reached.
  std::size_t targetOffset_ = 0;
};

// The byte order of a file saved as UTF-16, judged by its mark or by the
// zero bytes that ASCII characters leave in UTF-16; nothing for other files.
std::optional<std::string_view> utf16Order(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const unsigned char first = byteAt(bytes, 0);
  const unsigned char second = byteAt(bytes, 1);
  if (first == 0xFF && second == 0xFE) return "little-endian";
  if (first == 0xFE && second == 0xFF) return "big-endian";
  // Without a mark, an opening { shows the order: its bytes are 7B 00 in little-endian and 00 7B
  // in big-endian.
  if (first != 0 && second == 0) return "little-endian";
  if (first == 0 && second != 0) return "big-endian";
  return std::nullopt;
}

}  // namespace

DocumentError::DocumentError(const json::DecodingError& error, std::string where)
    : json::DecodingError(error), where_(std::move(where)) {
  // Assigns the Error base alone, which replaces the text of what() and leaves the path and
  // problem copied from `error` as they were.
  static_cast<Error&>(*this) = Error(where_);
}

// The result is a view into the same bytes, so they must outlive it.
std::string_view withoutByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with(byteOrderMark)) bytes.remove_prefix(byteOrderMark.size());
  return bytes;
}

std::optional<std::string> firstJsonFault(std::string_view bytes) {
  // Must come before the UTF-8 check: ASCII text in UTF-16 without a mark is also valid UTF-8,
  // with U+0000 between the letters, and would be reported as a mere grammar fault.
  if (const auto order = utf16Order(bytes)) {
    return "1:1: the file is UTF-16 (" + std::string(*order) + "), not UTF-8: save it as UTF-8";
  }
  const std::string_view text = withoutByteOrderMark(bytes);
  // The whole text is checked before any grammar, so a bad byte near the end is reported ahead of
  // a missing comma near the start.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text, at);
    if (length == 0) {
      const Position position = positionOf(text, at);
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", byteAt(text, at));
      return std::to_string(position.line) + ":" + std::to_string(position.column) +
             ": not UTF-8: byte " + byte + " at line " + std::to_string(position.line) + ", byte " +
             std::to_string(position.byte) +
             " (a legacy encoding such as Windows-1258 or TCVN3?): save the "
             "file as UTF-8";
    }
    at += length;
  }
  Scanner scanner(text, {});
  if (const auto fault = scanner.run()) {
    return lineColumn(text, fault->offset) + ": " + fault->expected;
  }
  return std::nullopt;
}

std::string placeOfPath(std::string_view bytes, std::string_view path) {
  const std::string_view text = withoutByteOrderMark(bytes);
  // The result of the run is not needed: if it stops at a fault, the best place noted up to there
  // still stands.
  Scanner scanner(text, path);
  (void)scanner.run();
  return lineColumn(text, scanner.targetOffset());
}

std::string describeDecodingError(const std::filesystem::path& file, std::string_view bytes,
                                  const json::DecodingError& error) {
  const std::string name = file.string();
  // Bytes that are not JSON are reported first, since a key path can be placed reliably only in a
  // well-formed document. The fault's text already begins with its line and column.
  if (const auto fault = firstJsonFault(bytes)) return name + ":" + *fault;
  // The value at the error's key path, or the document itself.
  return name + ":" + placeOfPath(bytes, error.path()) + ": " + error.message();
}

std::string describeRefusal(const std::filesystem::path& file, std::string_view bytes,
                            std::string_view detail) {
  std::string out = file.string();
  if (detail.empty()) return out;
  // The key path the detail starts with, when it does.
  std::size_t end = 0;
  // Takes the longest run of key-path characters: words[2] out of `words[2] "w3".headword: …`, but
  // also too out of `too many words`.
  while (end < detail.size() &&
         (std::isalnum(byteAt(detail, end)) != 0 ||
          std::string_view("_.[]").find(detail[end]) != std::string_view::npos)) {
    ++end;
  }
  const std::string_view rest = detail.substr(end);
  // Only a colon or a quoted id right after the run marks it as a path, so `too many words` gets
  // no line and column. For `words[2] "w3".headword: …` the place is that of words[2], the part
  // before the id.
  if (end > 0 && (rest.starts_with(':') || rest.starts_with(" \""))) {
    out += ':';
    out += placeOfPath(bytes, detail.substr(0, end));
  }
  out += ": ";
  out += detail;
  return out;
}

}  // namespace lc
