// The JSON form of VocabularyTopic (VocabularyTopic.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/VocabularyTopic.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<VocabularyTopic> = std::tuple{
    json::key("id", &VocabularyTopic::id),
    json::key("labelVi", &VocabularyTopic::labelVi),
};

}  // namespace lc
