// The JSON form of Phrase (Phrase.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/detail/ReadingSentenceJson.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/phrases/Phrase.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<PhraseTopic> = std::tuple{
    json::key("id", &PhraseTopic::id),
    json::key("titleVi", &PhraseTopic::titleVi),
    json::key("subtitleVi", &PhraseTopic::subtitleVi),
};

template <>
inline constexpr auto json::fieldsOf<Phrase> = std::tuple{
    json::key("id", &Phrase::id),
    json::key("textEn", &Phrase::textEn),
    json::key("meaningVi", &Phrase::meaningVi),
    json::key("usageVi", &Phrase::usageVi),
    json::key("exampleEn", &Phrase::exampleEn),
    json::key("exampleVi", &Phrase::exampleVi),
    json::key("topicID", &Phrase::topicID),
    json::key("sourceLesson", &Phrase::sourceLesson),
    json::key("facebookReelURL", &Phrase::facebookReelURL),
};

}  // namespace lc
