// SHA-256 (OpenSSL) of a byte buffer.
#pragma once

#include <string>
#include <string_view>

namespace lc {

// The digest as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

}  // namespace lc
