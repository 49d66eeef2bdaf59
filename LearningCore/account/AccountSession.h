// A signed-in session: the user and the access token that one backend server
// issued for them. The token is a live secret: nothing in the library prints,
// logs or formats it, and the stream form below shows it redacted.
//
// `expiresAt` is seconds since 1970-01-01T00:00:00Z (Unix time), unlike the
// library's instants, which count from 2001.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "LearningCore/account/AccountUser.h"
#include "LearningCore/foundation/Instant.h"

namespace lc {

struct AccountSession {
  AccountUser user;
  // 43 characters of unpadded URL-safe Base64 (32 bytes) when well formed.
  std::string accessToken;
  double expiresAt = 0;   // Unix seconds
  std::string serverURL;  // the backend that issued the token, as text
  std::optional<std::string> appleUserID = std::nullopt;

  // Whether the session may be used against `server` at `at`: the issuing
  // server is exactly `server` (no normalisation of case, slashes or ports),
  // `at` is strictly before `expiresAt` (no margin: not at the expiry
  // instant), the user id is a UUID in text form (either letter case), and
  // the token is exactly 43 characters of A-Z, a-z, 0-9, "_" and "-".
  // Answers false for any malformed session; never fails.
  [[nodiscard]] bool isUsable(Instant at, std::string_view server) const;

  bool operator==(const AccountSession&) const = default;
};

// A debugging form with the access token redacted.
std::ostream& operator<<(std::ostream& out, const AccountSession& session);

}  // namespace lc
