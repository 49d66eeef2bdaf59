// A token of a given-up session that still has to be revoked at the server
// that issued it. Read-only by convention; built from a session or decoded.
// The token is a secret: the stream form shows it redacted.
#pragma once

#include <iosfwd>
#include <string>

#include "LearningCore/account/AccountSession.h"

namespace lc {

struct AccountRevocation {
  std::string token;
  std::string serverURL;
  double expiresAt = 0;  // Unix seconds, as in AccountSession

  // For decoding only.
  AccountRevocation() = default;
  // The session's token, server and expiry, unchanged.
  explicit AccountRevocation(const AccountSession& session)
      : token(session.accessToken), serverURL(session.serverURL), expiresAt(session.expiresAt) {}

  bool operator==(const AccountRevocation&) const = default;
};

// A debugging form with the token redacted.
std::ostream& operator<<(std::ostream& out, const AccountRevocation& revocation);

}  // namespace lc
