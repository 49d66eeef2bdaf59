// Any bytes: either a decoding error, or a canonical form that is itself
// canonical (sorting twice changes nothing).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LearningCore/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const std::string once = lc::json::canonicalized(bytes);
    if (lc::json::canonicalized(once) != once) __builtin_trap();
  } catch (const lc::json::DecodingError&) {
  }
  return 0;
}
