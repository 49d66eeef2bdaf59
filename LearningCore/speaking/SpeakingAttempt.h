// One recorded spoken answer: what was practised, where its audio is, and how
// it fared once assessed. The learner state keeps these in its `attempts`
// list, identified by `id`. Every field may be changed by the holder.
//
// Decoding applies no defaults: a stored attempt without `status` or `locale`
// does not decode, although `make` fills both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Instant.h"
#include "LearningCore/speaking/AssessmentResult.h"

namespace lc {

// What the host app knows when a recording ends; `SpeakingAttempt::make`
// stamps the rest. Give every field: the optional ones may be std::nullopt.
struct NewSpeakingAttempt {
  std::string exerciseID;
  std::string title;
  std::string mode;  // a SpeakingMode text; not checked
  std::optional<std::string> reference;
  std::optional<std::string> topic;
  std::optional<std::string> audioFilename;
  double duration = 0;  // in the host app's unit, stored as given
};

struct SpeakingAttempt {
  // Status of a freshly recorded attempt.
  static constexpr std::string_view recordedStatus = "recorded";
  // Language of a new attempt's speech.
  static constexpr std::string_view defaultLocale = "en-US";

  std::string id;
  std::string exerciseID;
  std::string title;
  std::string mode;
  std::optional<std::string> reference = std::nullopt;  // the text to say, if any
  std::optional<std::string> topic = std::nullopt;      // of a free-speaking attempt
  Instant createdAt = {};
  std::optional<std::string> audioFilename = std::nullopt;
  double duration = 0;
  // "recorded" when new; "completed" or "partial" once assessed; other values
  // are the host app's.
  std::string status;
  std::optional<AssessmentResult> result = std::nullopt;
  std::optional<std::string> editedTranscript = std::nullopt;
  std::optional<std::string> error = std::nullopt;
  std::string locale;

  // A new attempt: a fresh upper-case UUID as `id`, `createdAt` = clock.now(),
  // status "recorded", locale "en-US", and no result, edited transcript or
  // error. Never fails.
  [[nodiscard]] static SpeakingAttempt make(NewSpeakingAttempt fields,
                                            const Clock& clock = SystemClock::shared());

  // Whether the scores of this attempt and `to` may be set side by side: both
  // assessed, with status "completed" or "partial" each, of the same
  // exercise, reference, topic, mode and locale, and scored by the same
  // provider under the same rubric version. Exact text comparisons; scores,
  // transcripts and dates play no part. Symmetric.
  [[nodiscard]] bool comparable(const SpeakingAttempt& to) const;

  // Field-by-field equality, for comparing whole documents that hold attempts.
  bool operator==(const SpeakingAttempt&) const = default;
};

}  // namespace lc
