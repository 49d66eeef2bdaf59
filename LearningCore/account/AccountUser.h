// The signed-in learner as the sign-in provider describes them. A plain value;
// the host app treats it as read-only once built.
#pragma once

#include <optional>
#include <string>

#include "LearningCore/account/AccountProvider.h"

namespace lc {

struct AccountUser {
  std::string id;  // a UUID in text form for a usable session
  AccountProvider provider = AccountProvider::apple;
  std::optional<std::string> email = std::nullopt;
  std::optional<std::string> displayName = std::nullopt;

  // The name the app shows for the account: a non-empty display name, else
  // the e-mail when known (even when empty), else "Tài khoản " and the
  // provider's label ("Tài khoản Apple").
  [[nodiscard]] std::string label() const;

  bool operator==(const AccountUser&) const = default;
};

}  // namespace lc
