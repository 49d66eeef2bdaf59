/*
 * Hashes a buffer in one OpenSSL call, spells the digest in hexadecimal, and lets a thread drop
 * its OpenSSL state early.
 */
#include "LearningCore/foundation/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace lc {

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(length) * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first: byte 0x3A becomes '3', then 'a'.
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 0xF];
  }
  return text;
}

void releaseCryptoThreadState() { OPENSSL_thread_stop(); }

}  // namespace lc
