// Reading JSON on simdjson's DOM: parsing with a per-thread parser, typed
// access to scalars, and the decoding error that names the key path of the
// problem ("cards[3].term: expected string"). Invalid UTF-8 is refused.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace lc::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

class DecodingError : public std::exception {
 public:
  explicit DecodingError(std::string problem, std::string path = {});

  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& problem() const { return problem_; }

  // Called while the error unwinds through the enclosing values.
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  void compose();
  std::string path_;
  std::string problem_;
  std::string message_;
};

// Parses `bytes` with this thread's parser. The returned element stays valid
// until the thread parses again, so decode it completely before that.
[[nodiscard]] Element parse(std::string_view bytes);

[[nodiscard]] bool readBool(Element element);
// A number with an integral value inside signed 64 bits: 5 and 5.0 are 5;
// 5.5, "5" and 1e30 are type errors.
[[nodiscard]] std::int64_t readInt(Element element);
[[nodiscard]] double readDouble(Element element);
[[nodiscard]] std::string_view readString(Element element);
[[nodiscard]] Object readObject(Element element);
[[nodiscard]] Array readArray(Element element);

}  // namespace lc::json
