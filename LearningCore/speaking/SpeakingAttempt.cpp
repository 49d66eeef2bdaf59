#include "LearningCore/speaking/SpeakingAttempt.h"

#include <utility>

#include "LearningCore/foundation/Uuid.h"

namespace lc {
namespace {

bool isAssessedStatus(std::string_view status) {
  return status == "completed" || status == "partial";
}

}  // namespace

SpeakingAttempt SpeakingAttempt::make(NewSpeakingAttempt fields, const Clock& clock) {
  return SpeakingAttempt{
      .id = makeUuidString(),
      .exerciseID = std::move(fields.exerciseID),
      .title = std::move(fields.title),
      .mode = std::move(fields.mode),
      .reference = std::move(fields.reference),
      .topic = std::move(fields.topic),
      .createdAt = clock.now(),
      .audioFilename = std::move(fields.audioFilename),
      .duration = fields.duration,
      .status = std::string(recordedStatus),
      .result = std::nullopt,
      .editedTranscript = std::nullopt,
      .error = std::nullopt,
      .locale = std::string(defaultLocale),
  };
}

bool SpeakingAttempt::comparable(const SpeakingAttempt& to) const {
  // std::optional's == treats two absent values as equal and an absent one as
  // different from any present one, which is the rule for reference and topic.
  return result && to.result && exerciseID == to.exerciseID && reference == to.reference &&
         topic == to.topic && mode == to.mode && locale == to.locale &&
         result->provider == to.result->provider &&
         result->rubricVersion == to.result->rubricVersion && isAssessedStatus(status) &&
         isAssessedStatus(to.status);
}

}  // namespace lc
