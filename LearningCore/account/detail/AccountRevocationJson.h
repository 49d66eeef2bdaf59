// The JSON form of AccountRevocation (AccountRevocation.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/account/AccountRevocation.h"
#include "LearningCore/account/detail/AccountSessionJson.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<AccountRevocation> = std::tuple{
    json::key("token", &AccountRevocation::token),
    json::key("serverURL", &AccountRevocation::serverURL),
    json::key("expiresAt", &AccountRevocation::expiresAt),
};

}  // namespace lc
