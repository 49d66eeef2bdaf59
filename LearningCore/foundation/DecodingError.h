// The errors of decoding a document: DecodingError names the key path of
// the problem ("cards[3].term: expected string"); DocumentError adds the file
// and the place in it. Thrown by the library's readers; a host app catches
// them without seeing how documents are read.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace lc::json {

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

}  // namespace lc::json

namespace lc {

// A decoding error in a named file. what() is the reader's own message;
// where() names the file and the place: "content.json:3:14: expected ','
// or '}' after an object member", or "content.json:12:7: words[1].exampleVi:
// missing key" when the bytes are JSON but not the document.
class DocumentError : public json::DecodingError {
 public:
  DocumentError(const json::DecodingError& error, std::string where);
  [[nodiscard]] const std::string& where() const { return where_; }

 private:
  std::string where_;
};

}  // namespace lc
