// The pronunciation assessment of one speaking attempt, as the assessment
// service answers it and as the learner state stores it inside the attempt.
// Results come only from JSON; every field may be changed by the holder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/WordAssessment.h"

namespace lc {

struct AssessmentResult {
  std::string requestId;
  std::optional<std::string> transcript = std::nullopt;  // what the service heard
  // Overall scores, each on a 0...100 scale when present.
  std::optional<double> accuracy = std::nullopt;
  std::optional<double> fluency = std::nullopt;
  std::optional<double> completeness = std::nullopt;
  std::optional<double> prosody = std::nullopt;
  std::optional<std::vector<WordAssessment>> words = std::nullopt;
  std::optional<std::vector<std::string>> feedback = std::nullopt;  // lines for the learner
  std::string provider;                                             // the service that scored
  std::string rubricVersion;                                        // the scoring rubric's version
  std::string status;  // the service's own status, stored as given
  std::optional<std::string> message = std::nullopt;
  std::optional<std::map<std::string, double>> contentScores = std::nullopt;  // 0...100 each
  std::optional<std::string> feedbackProvider = std::nullopt;

  // True when every present score (the four overall scores, each word's
  // accuracy, every content score) is a finite number from 0 to 100
  // inclusive; negative zero counts as 0. True when there are no scores.
  // Scores set in memory may be NaN or infinite; those make it false.
  [[nodiscard]] bool hasValidScores() const;

  bool operator==(const AssessmentResult&) const = default;
};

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
