#include "LearningCore/speaking/AssessmentResult.h"

#include <cmath>

namespace lc {
namespace {

// The comparisons are false for NaN, and -0.0 >= 0 holds, so negative zero
// passes as 0 without a special case.
bool isValidScore(double score) { return std::isfinite(score) && score >= 0 && score <= 100; }

bool isValidScore(const std::optional<double>& score) { return !score || isValidScore(*score); }

}  // namespace

bool AssessmentResult::hasValidScores() const {
  if (!isValidScore(accuracy) || !isValidScore(fluency) || !isValidScore(completeness) ||
      !isValidScore(prosody)) {
    return false;
  }
  if (words) {
    for (const WordAssessment& word : *words) {
      if (!isValidScore(word.accuracy)) return false;
    }
  }
  if (contentScores) {
    for (const auto& [name, score] : *contentScores) {
      if (!isValidScore(score)) return false;
    }
  }
  return true;
}

}  // namespace lc
