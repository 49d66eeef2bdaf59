// The JSON form of NextStudyAction (NextStudyAction.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/NextStudyAction.h"
#include "LearningCore/study/detail/AppStateJson.h"

namespace lc {

template <>
inline constexpr auto json::enumNames<NextStudyAction::Kind> = std::array{
    json::enumCase(NextStudyAction::Kind::resume, "resume"),
    json::enumCase(NextStudyAction::Kind::due, "due"),
    json::enumCase(NextStudyAction::Kind::fresh, "fresh"),
    json::enumCase(NextStudyAction::Kind::practice, "practice"),
    json::enumCase(NextStudyAction::Kind::chooseLevel, "chooseLevel"),
};

template <>
inline constexpr auto json::fieldsOf<NextStudyAction> = std::tuple{
    json::key("kind", &NextStudyAction::kind),
    json::key("count", &NextStudyAction::count),
    json::key("completed", &NextStudyAction::completed),
    json::key("total", &NextStudyAction::total),
};

}  // namespace lc
