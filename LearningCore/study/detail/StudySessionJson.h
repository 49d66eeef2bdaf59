// The JSON form of StudySession (StudySession.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/StudySession.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<StudySession> = std::tuple{
    json::key("id", &StudySession::id),
    json::key("wordIDs", &StudySession::wordIDs),
    json::key("cursor", &StudySession::cursor),
};

}  // namespace lc
