/*
 * Prints the vault through the stream operators of its session and revocations, which are what
 * keep the tokens out.
 */
#include "LearningCore/account/AccountVaultState.h"

#include <ostream>

namespace lc {

std::ostream& operator<<(std::ostream& out, const AccountVaultState& vault) {
  out << "AccountVaultState{active: ";
  if (vault.active) {
    out << *vault.active;
  } else {
    out << "nil";
  }
  out << ", pendingRevocations: [";
  for (std::size_t i = 0; i < vault.pendingRevocations.size(); ++i) {
    // Two entries print as "[a, b]", none as "[]".
    if (i > 0) out << ", ";
    out << vault.pendingRevocations[i];
  }
  return out << "]}";
}

}  // namespace lc
