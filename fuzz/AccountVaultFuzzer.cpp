// Any bytes as the account vault document: a decoding error, or a vault whose
// JSON reads back equal and whose debugging form does not depend on its
// tokens: every token replaced by another of the same length prints the same.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "LearningCore/account/AccountVaultState.h"
#include "LearningCore/account/detail/AccountVaultStateJson.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string shown(const lc::AccountVaultState& vault) {
  std::ostringstream out;
  out << vault;
  return out.str();
}

// A different text of the same length: only the token's content changes.
void replace(std::string& token) {
  for (char& c : token) c = c == 'x' ? 'y' : 'x';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lc;
  try {
    const auto vault = json::decode<AccountVaultState>(fuzz::bytesOf(data, size));
    fuzz::requireRoundTrip(vault);
    AccountVaultState other = vault;
    if (other.active) replace(other.active->accessToken);
    for (AccountRevocation& revocation : other.pendingRevocations) replace(revocation.token);
    fuzz::require(shown(vault) == shown(other));
  } catch (const json::DecodingError&) {
  }
  return 0;
}
