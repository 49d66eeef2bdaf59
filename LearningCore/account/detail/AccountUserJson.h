// The JSON form of AccountUser (AccountUser.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/account/AccountUser.h"
#include "LearningCore/account/detail/AccountProviderJson.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<AccountUser> = std::tuple{
    json::key("id", &AccountUser::id),
    json::key("provider", &AccountUser::provider),
    json::key("email", &AccountUser::email),
    json::key("displayName", &AccountUser::displayName),
};

}  // namespace lc
