// The JSON form of ContentBundle (ContentBundle.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/ContentBundle.h"
#include "LearningCore/content/detail/ReadingSentenceJson.h"
#include "LearningCore/content/detail/SpeakingTopicJson.h"
#include "LearningCore/content/detail/VocabularyTopicJson.h"
#include "LearningCore/content/detail/WordJson.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<ContentBundle> = std::tuple{
    json::key("schemaVersion", &ContentBundle::schemaVersion),
    json::key("vocabularyTopics", &ContentBundle::vocabularyTopics),
    json::key("words", &ContentBundle::words),
    json::key("sentences", &ContentBundle::sentences),
    json::key("topics", &ContentBundle::topics),
};

}  // namespace lc
