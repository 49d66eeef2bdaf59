/*
 * Parses JSON bytes with simdjson and converts the resulting elements to C++ values, throwing
 * DecodingError when a value has the wrong type. The typed readers throw with only the problem;
 * callers that catch the error prepend their key or index while it travels outwards, so the path
 * grows from the innermost part. DocumentBuffer and parse meet in one buffer per thread, which
 * lets a document loaded there be parsed without a copy.
 */
#include "LearningCore/foundation/JsonReader.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace lc::json {

// The Error base is initialised before the members, so it reads both strings before they are moved
// from.
DecodingError::DecodingError(std::string problem, std::string path)
    : Error(path.empty() ? problem : path + ": " + problem),
      path_(std::move(path)),
      problem_(std::move(problem)) {}

std::string DecodingError::message() const {
  return path_.empty() ? problem_ : path_ + ": " + problem_;
}

void DecodingError::compose() { static_cast<Error&>(*this) = Error(message()); }

void DecodingError::prependKey(std::string_view key) {
  std::string path(key);
  if (!path_.empty() && path_.front() != '[') path += '.';
  path_ = path + path_;
  compose();
}

// With path "term", index 3 gives "[3].term", and prependKey("cards") then gives "cards[3].term":
// a dot goes in only when the existing path does not start with a bracket.
void DecodingError::prependIndex(std::size_t index) {
  std::string path(1, '[');
  path += std::to_string(index);
  path += ']';
  if (!path_.empty() && path_.front() != '[') path += '.';
  path_ = path + path_;
  compose();
}

namespace {

struct ThreadBuffer {
  ReadBuffer buffer{simdjson::SIMDJSON_PADDING};
  bool lent = false;
};

ThreadBuffer& threadBuffer() {
  thread_local ThreadBuffer buffer;
  return buffer;
}

}  // namespace

DocumentBuffer::DocumentBuffer() {
  ThreadBuffer& thread = threadBuffer();
  if (thread.lent) {
    own_ = std::make_unique<ReadBuffer>(simdjson::SIMDJSON_PADDING);
    buffer_ = own_.get();
  } else {
    thread.lent = true;
    buffer_ = &thread.buffer;
  }
}

DocumentBuffer::~DocumentBuffer() {
  // Only the borrower of the thread's buffer has a null own_, so a nested reader leaves the outer
  // loan in place. Destruction must happen on the constructing thread, whose flag this clears.
  if (!own_) threadBuffer().lent = false;
}

Element parse(std::string_view bytes) {
  thread_local simdjson::dom::parser parser;
  const char* data = bytes.data();
  if (!threadBuffer().buffer.holds(bytes)) {
    // The parser reads past the end: copy into a padded buffer, kept and
    // grown per thread rather than allocated per document.
    thread_local ReadBuffer copy{simdjson::SIMDJSON_PADDING};
    copy.setSize(0);
    char* to = copy.reserve(bytes.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    std::memset(to + bytes.size(), 0, copy.padding());  // read, so defined
    copy.setSize(bytes.size());
    data = to;
  }
  Element root;
  // The false stops simdjson from making its own padded copy, so data must already have readable
  // padding behind it.
  const auto error = parser.parse(data, bytes.size(), false).get(root);
  if (error) {
    throw DecodingError(error == simdjson::UTF8_ERROR
                            ? std::string("invalid UTF-8")
                            : std::string("invalid JSON: ") + simdjson::error_message(error));
  }
  return root;
}

bool readBool(Element element) {
  bool value = false;
  if (element.get(value)) throw DecodingError("expected boolean");
  return value;
}

std::int64_t readInt(Element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::INT64: return element.get_int64().value_unsafe();
    case simdjson::dom::element_type::DOUBLE: {
      const double value = element.get_double().value_unsafe();
      // 2^63 is exactly representable; the range is [-2^63, 2^63).
      if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
          value < 9223372036854775808.0) {
        // The range test comes first because casting an out-of-range double is undefined.
        return static_cast<std::int64_t>(value);
      }
      throw DecodingError("expected integer");
    }
    // Integers from 2^63 up arrive as UINT64 and are refused here, though readDouble accepts them.
    default: throw DecodingError("expected integer");
  }
}

double readDouble(Element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::INT64:
      return static_cast<double>(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return static_cast<double>(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: return element.get_double().value_unsafe();
    default: throw DecodingError("expected number");
  }
}

// The view points into the parser's storage, so copy the text if it must outlive this thread's
// next parse.
std::string_view readString(Element element) {
  std::string_view value;
  if (element.get(value)) throw DecodingError("expected string");
  return value;
}

Object readObject(Element element) {
  Object value;
  if (element.get(value)) throw DecodingError("expected object");
  return value;
}

Array readArray(Element element) {
  Array value;
  if (element.get(value)) throw DecodingError("expected array");
  return value;
}

}  // namespace lc::json
