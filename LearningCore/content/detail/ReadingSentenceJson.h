// The JSON form of ReadingSentence (ReadingSentence.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/ReadingSentence.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<ReadingSentence> = std::tuple{
    json::key("id", &ReadingSentence::id),
    json::key("textEn", &ReadingSentence::textEn),
    json::key("translationVi", &ReadingSentence::translationVi),
    json::key("relatedWordIds", &ReadingSentence::relatedWordIds),
    json::key("level", &ReadingSentence::level),
    json::key("topicId", &ReadingSentence::topicId),
};

}  // namespace lc
