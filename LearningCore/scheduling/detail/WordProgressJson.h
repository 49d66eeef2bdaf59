// The JSON form of WordProgress (WordProgress.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/WordProgress.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<WordProgress> = std::tuple{
    json::key("dueAt", &WordProgress::dueAt),
    json::key("stage", &WordProgress::stage),
    json::key("streak", &WordProgress::streak),
    json::key("lastSuccess", &WordProgress::lastSuccess),
};

}  // namespace lc
