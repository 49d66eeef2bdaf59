// Reading JSON on simdjson's DOM: parsing with a per-thread parser, typed
// access to scalars, and the decoding error that names the key path of the
// problem ("cards[3].term: expected string"). Invalid UTF-8 is refused.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "LearningCore/foundation/DecodingError.h"
#include "LearningCore/foundation/Files.h"

namespace lc::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

// Parses `bytes` with this thread's parser. The returned element stays valid
// until the thread parses again, so decode it completely before that. Bytes
// inside this thread's document buffer are parsed where they are; others are
// copied into a padded buffer first.
[[nodiscard]] Element parse(std::string_view bytes);

// This thread's buffer for a document read from a file, with the padding the
// parser reads ahead into, lent to one reader at a time.
class DocumentBuffer {
 public:
  // Lends this thread's buffer, or a buffer of its own while that one is
  // lent (a document read while decoding another).
  DocumentBuffer();
  ~DocumentBuffer();
  DocumentBuffer(const DocumentBuffer&) = delete;
  DocumentBuffer& operator=(const DocumentBuffer&) = delete;

  [[nodiscard]] ReadBuffer& get() { return *buffer_; }
  [[nodiscard]] std::string_view bytes() const { return buffer_->bytes(); }

 private:
  std::unique_ptr<ReadBuffer> own_;
  ReadBuffer* buffer_;
};

[[nodiscard]] bool readBool(Element element);
// A number with an integral value inside signed 64 bits: 5 and 5.0 are 5;
// 5.5, "5" and 1e30 are type errors.
[[nodiscard]] std::int64_t readInt(Element element);
[[nodiscard]] double readDouble(Element element);
[[nodiscard]] std::string_view readString(Element element);
[[nodiscard]] Object readObject(Element element);
[[nodiscard]] Array readArray(Element element);

}  // namespace lc::json
