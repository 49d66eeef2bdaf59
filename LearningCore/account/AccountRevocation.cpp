/*
 * Formats a revocation for debug streams from its server and expiry alone; the token member is
 * never read.
 */
#include "LearningCore/account/AccountRevocation.h"

#include <ostream>

namespace lc {

std::ostream& operator<<(std::ostream& out, const AccountRevocation& revocation) {
  return out << "AccountRevocation{token: <redacted>, serverURL: \"" << revocation.serverURL
             << "\", expiresAt: " << revocation.expiresAt << '}';
}

}  // namespace lc
