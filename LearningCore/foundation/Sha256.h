// SHA-256 (OpenSSL) of a byte buffer.
#pragma once

#include <string>
#include <string_view>

namespace lc {

// The digest as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

// Frees what OpenSSL keeps for the calling thread (its error queue and
// digest contexts). OpenSSL does this itself when the thread exits; a worker
// calls it before it lets go of what its owner waits on, so the thread holds
// nothing once the owner sees it done.
void releaseCryptoThreadState();

}  // namespace lc
