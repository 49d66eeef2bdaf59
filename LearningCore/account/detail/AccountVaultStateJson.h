// The JSON form of AccountVaultState (AccountVaultState.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/account/AccountVaultState.h"
#include "LearningCore/account/detail/AccountRevocationJson.h"
#include "LearningCore/account/detail/AccountSessionJson.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<AccountVaultState> = std::tuple{
    json::key("active", &AccountVaultState::active),
    json::key("pendingRevocations", &AccountVaultState::pendingRevocations),
};

}  // namespace lc
