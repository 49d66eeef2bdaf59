// The JSON form of AssessmentResult (AssessmentResult.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/AssessmentResult.h"
#include "LearningCore/speaking/detail/WordAssessmentJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<AssessmentResult> = std::tuple{
    json::key("requestId", &AssessmentResult::requestId),
    json::key("transcript", &AssessmentResult::transcript),
    json::key("accuracy", &AssessmentResult::accuracy),
    json::key("fluency", &AssessmentResult::fluency),
    json::key("completeness", &AssessmentResult::completeness),
    json::key("prosody", &AssessmentResult::prosody),
    json::key("words", &AssessmentResult::words),
    json::key("feedback", &AssessmentResult::feedback),
    json::key("provider", &AssessmentResult::provider),
    json::key("rubricVersion", &AssessmentResult::rubricVersion),
    json::key("status", &AssessmentResult::status),
    json::key("message", &AssessmentResult::message),
    json::key("contentScores", &AssessmentResult::contentScores),
    json::key("feedbackProvider", &AssessmentResult::feedbackProvider),
};

}  // namespace lc
