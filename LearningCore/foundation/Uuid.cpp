/*
 * Wraps libuuid's C calls, which fill raw byte arrays and take NUL-terminated text, behind plain
 * values and an optional.
 */
#include "LearningCore/foundation/Uuid.h"

#include <uuid/uuid.h>

namespace lc {

Uuid Uuid::random() {
  Uuid uuid;
  uuid_generate_random(uuid.bytes.data());
  return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // The copy fills exactly 36 characters of the buffer, so any other length is refused before it.
  if (text.size() != 36) return std::nullopt;
  char buffer[37];
  text.copy(buffer, 36);
  buffer[36] = '\0';
  Uuid uuid;
  if (uuid_parse(buffer, uuid.bytes.data()) != 0) return std::nullopt;
  return uuid;
}

std::string Uuid::string() const {
  char buffer[37];
  uuid_unparse_upper(bytes.data(), buffer);
  return std::string(buffer, 36);
}

std::string makeUuidString() { return Uuid::random().string(); }

}  // namespace lc
