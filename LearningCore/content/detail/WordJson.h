// The JSON form of Word (Word.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/Word.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<Word> = std::tuple{
    json::key("id", &Word::id),
    json::key("headword", &Word::headword),
    json::key("partOfSpeech", &Word::partOfSpeech),
    json::key("meaningVi", &Word::meaningVi),
    json::key("ipaUS", &Word::ipaUS),
    json::key("exampleEn", &Word::exampleEn),
    json::key("exampleVi", &Word::exampleVi),
    json::key("topicId", &Word::topicId),
    json::key("level", &Word::level),
};

}  // namespace lc
