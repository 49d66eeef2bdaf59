// The JSON form of SpeakingAttempt (SpeakingAttempt.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/SpeakingAttempt.h"
#include "LearningCore/speaking/detail/AssessmentResultJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SpeakingAttempt> = std::tuple{
    json::key("id", &SpeakingAttempt::id),
    json::key("exerciseID", &SpeakingAttempt::exerciseID),
    json::key("title", &SpeakingAttempt::title),
    json::key("mode", &SpeakingAttempt::mode),
    json::key("reference", &SpeakingAttempt::reference),
    json::key("topic", &SpeakingAttempt::topic),
    json::key("createdAt", &SpeakingAttempt::createdAt),
    json::key("audioFilename", &SpeakingAttempt::audioFilename),
    json::key("duration", &SpeakingAttempt::duration),
    json::key("status", &SpeakingAttempt::status),
    json::key("result", &SpeakingAttempt::result),
    json::key("editedTranscript", &SpeakingAttempt::editedTranscript),
    json::key("error", &SpeakingAttempt::error),
    json::key("locale", &SpeakingAttempt::locale),
};

}  // namespace lc
