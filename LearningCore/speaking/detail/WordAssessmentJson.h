// The JSON form of WordAssessment (WordAssessment.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/WordAssessment.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<WordAssessment> = std::tuple{
    json::key("word", &WordAssessment::word),
    json::key("accuracy", &WordAssessment::accuracy),
    json::key("errorType", &WordAssessment::errorType),
};

}  // namespace lc
