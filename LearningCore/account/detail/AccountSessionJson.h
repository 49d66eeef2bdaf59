// The JSON form of AccountSession (AccountSession.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/account/AccountSession.h"
#include "LearningCore/account/detail/AccountUserJson.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<AccountSession> = std::tuple{
    json::key("user", &AccountSession::user),
    json::key("accessToken", &AccountSession::accessToken),
    json::key("expiresAt", &AccountSession::expiresAt),
    json::key("serverURL", &AccountSession::serverURL),
    json::key("appleUserID", &AccountSession::appleUserID),
};

}  // namespace lc
