// Any bytes as the account vault document: a decoding error, or a vault whose
// JSON reads back equal and whose debugging form shows none of its tokens.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "LearningCore/account/AccountVaultState.h"
#include "LearningCore/account/detail/AccountVaultStateJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A token long and distinctive enough that finding it in the redacted form
// means it leaked rather than matched some other field by chance.
bool isDistinctive(const std::string& token) {
  return token.size() >= 16 && token.find("*") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    const auto vault = json::decode<AccountVaultState>(fuzz::bytesOf(data, size));
    fuzz::requireRoundTrip(vault);
    std::ostringstream shown;
    shown << vault;
    if (vault.active && isDistinctive(vault.active->accessToken)) {
      const std::string& token = vault.active->accessToken;
      const std::string& text = shown.str();
      // Only meaningful when no other field carries the same text.
      const std::string document = json::encode(vault);
      std::size_t occurrences = 0;
      for (auto at = document.find(token); at != std::string::npos;
           at = document.find(token, at + 1)) {
        ++occurrences;
      }
      if (occurrences == 1) fuzz::require(text.find(token) == std::string::npos);
    }
  } catch (const json::DecodingError&) {
  }
  return 0;
}
