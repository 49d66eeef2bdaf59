// The JSON form of SpeakingTopic (SpeakingTopic.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/SpeakingTopic.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SpeakingTopic> = std::tuple{
    json::key("id", &SpeakingTopic::id),
    json::key("titleVi", &SpeakingTopic::titleVi),
    json::key("promptEn", &SpeakingTopic::promptEn),
    json::key("promptVi", &SpeakingTopic::promptVi),
    json::key("suggestedWordIds", &SpeakingTopic::suggestedWordIds),
    json::key("minSeconds", &SpeakingTopic::minSeconds),
    json::key("maxSeconds", &SpeakingTopic::maxSeconds),
    json::key("level", &SpeakingTopic::level),
};

}  // namespace lc
