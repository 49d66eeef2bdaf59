/*
 * Picks the account's shown name by falling back through its optional fields.
 */
#include "LearningCore/account/AccountUser.h"

namespace lc {

std::string AccountUser::label() const {
  if (displayName && !displayName->empty()) return *displayName;
  if (email) return *email;
  // The lc:: is needed because the member label() hides the free function.
  return "Tài khoản " + std::string(lc::label(provider));
}

}  // namespace lc
