// The pronunciation assessment of one speaking attempt, as the assessment
// service answers it and as the learner state stores it inside the attempt.
// Results come only from JSON; every field may be changed by the holder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace lc
