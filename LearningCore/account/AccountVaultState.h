// The account vault document: the session in use, if any, and the tokens of
// earlier sessions still to be revoked, in the holder's order. It carries
// live access tokens; where it is kept is the host app's concern.
#pragma once

#include <iosfwd>
#include <optional>
#include <vector>

#include "LearningCore/account/AccountRevocation.h"
#include "LearningCore/account/AccountSession.h"

namespace lc {

struct AccountVaultState {
  std::optional<AccountSession> active = std::nullopt;  // absent when signed out
  std::vector<AccountRevocation> pendingRevocations;

  bool operator==(const AccountVaultState&) const = default;
};

// A debugging form with every token redacted.
std::ostream& operator<<(std::ostream& out, const AccountVaultState& vault);

}  // namespace lc
