// The errors of reading and writing a document: DecodingError names the key
// path of the problem ("cards[3].term: expected string"); DocumentError adds
// the file and the place in it; EncodingError refuses what has no JSON form.
// Thrown by the library's readers and writers; a host app catches them (or
// their base, lc::Error) without seeing how documents are read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Error.h"

namespace lc::json {

// what() is the message: "PATH: PROBLEM", or the problem alone at the top.
class DecodingError : public Error {
 public:
  explicit DecodingError(std::string problem, std::string path = {});

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& problem() const { return problem_; }
  // The reader's own message, "PATH: PROBLEM", whatever what() adds to it.
  [[nodiscard]] std::string message() const;

  // Called while the error unwinds through the enclosing values.
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  void compose();
  std::string path_;
  std::string problem_;
};

// The one error of encoding, whatever the document: text (keys and values)
// that is not valid UTF-8, and non-finite numbers, which have no JSON form.
// what() is "PATH: PROBLEM" ("reviews[2].wordID: cannot encode text that is
// not valid UTF-8"), or the problem alone at the top.
class EncodingError : public Error {
 public:
  explicit EncodingError(std::string problem, std::string path = {});

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& problem() const { return problem_; }

  // Called while the error unwinds through the enclosing values.
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  std::string path_;
  std::string problem_;
};

}  // namespace lc::json

namespace lc {

// A decoding error in a named file. what() is where(): the file and the
// place, then the problem: "content.json:3:14: expected ',' or '}' after an
// object member", or "content.json:12:7: words[1].exampleVi: missing key"
// when the bytes are JSON but not the document. message() stays the
// reader's own message ("words[1].exampleVi: missing key").
class DocumentError : public json::DecodingError {
 public:
  DocumentError(const json::DecodingError& error, std::string where);
  [[nodiscard]] const std::string& where() const { return where_; }

 private:
  std::string where_;
};

}  // namespace lc
