// Decoding a document read from a file, with errors an author can act on.
// The decoders themselves (json::decode, X::load) see only bytes; this is the
// entry point that knows the file. It skips a UTF-8 byte-order mark, and when
// decoding fails it names the file and, for bytes that are not JSON, the
// line and column of the first fault and what was expected there. Files saved
// as UTF-16 or in a legacy 8-bit encoding are named as such, with a hint to
// save them as UTF-8. The analysis runs only on the error path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "LearningCore/foundation/DecodingError.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/LearningError.h"

namespace lc {

// The bytes without a leading UTF-8 byte-order mark.
[[nodiscard]] std::string_view withoutByteOrderMark(std::string_view bytes);

// The first fault of `bytes` as JSON text: "LINE:COLUMN: what was expected",
// or a description of the encoding when the bytes are UTF-16 or not UTF-8.
// Nothing when the bytes are well-formed JSON. Lines and columns count from 1;
// columns count characters. The fault's own bytes are never quoted, so a
// secret in a broken file stays out of the message.
[[nodiscard]] std::optional<std::string> firstJsonFault(std::string_view bytes);

// "LINE:COLUMN" of the value at `path` (a reader's key path such as
// "words[1].exampleVi"), or of the nearest enclosing value that exists.
[[nodiscard]] std::string placeOfPath(std::string_view bytes, std::string_view path);

// What `file` and `bytes` tell about `error`: the text where() carries.
[[nodiscard]] std::string describeDecodingError(const std::filesystem::path& file,
                                                std::string_view bytes,
                                                const json::DecodingError& error);

// The detail of a refusal (LearningError) of `bytes` once the file is known:
// "FILE:LINE:COLUMN: DETAIL" when the detail starts with the key path of the
// value at fault (`words[2]: …`, `words[2] "w3".headword: …`), the place
// being that value's, else "FILE: DETAIL", or "FILE" for no detail.
[[nodiscard]] std::string describeRefusal(const std::filesystem::path& file, std::string_view bytes,
                                          std::string_view detail);

// Runs decode(text) on the file's bytes with a byte-order mark skipped. A
// json::DecodingError comes out as DocumentError naming the file and place; a
// LearningError keeps its case and gains the file and place in its detail.
template <class Decode>
decltype(auto) decodeDocument(const std::filesystem::path& file, std::string_view bytes,
                              Decode&& decode) {
  try {
    return std::forward<Decode>(decode)(withoutByteOrderMark(bytes));
  } catch (const DocumentError&) {
    throw;
  } catch (const json::DecodingError& error) {
    throw DocumentError(error, describeDecodingError(file, bytes, error));
  } catch (const LearningError& error) {
    throw LearningError(error.which(), describeRefusal(file, bytes, error.detail()));
  }
}

// Reads `file` whole (readFile) and decodes it as decodeDocument does. The
// bytes go to this thread's document buffer, where the parser reads them
// without a copy.
template <class Decode>
decltype(auto) loadDocument(const std::filesystem::path& file, Decode&& decode) {
  json::DocumentBuffer buffer;
  readFile(file, buffer.get());
  return decodeDocument(file, buffer.bytes(), std::forward<Decode>(decode));
}

}  // namespace lc
