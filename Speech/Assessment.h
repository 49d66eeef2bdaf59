// Pronunciation assessment of a speaking attempt: a recording (and, for a
// scripted attempt, the text the learner was asked to say) in, an
// lc::AssessmentResult out. PronunciationAssessor is what the app holds; the
// offline assessor (libquivo-assess.so, pocketsphinx) is one implementation
// and a remote service could be another.
//
// The module exports one entry point, quivoAssess, of type AssessFunction.
// No exception crosses it: refused audio and engine failures come back as an
// outcome code with an English message.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "LearningCore/speaking/AssessmentResult.h"

namespace quivo::speech {

inline constexpr const char* assessModuleFile = "libquivo-assess.so";
inline constexpr const char* assessSymbol = "quivoAssess";

// What the offline assessor names itself in every result it makes, so that
// lc::SpeakingAttempt::comparable compares like with like.
inline constexpr const char* offlineProvider = "quivo-offline-pocketsphinx";
inline constexpr const char* offlineRubricVersion = "1";

// The longest recording the offline assessor takes, and the largest file.
inline constexpr double maxAssessedSeconds = 300.0;
inline constexpr std::size_t maxAssessedBytes = 64u * 1024u * 1024u;

struct AssessmentRequest {
  std::string_view wav;                  // the recording: a PCM WAV file's bytes
  std::optional<std::string> reference;  // the text to say (scripted); absent: unscripted
  std::string requestId;                 // echoed in the result; a fresh UUID when empty
};

// Refused input: the recording is not usable audio or the reference is not
// usable text. The message is one English line.
class AssessmentRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reference text cannot be assessed (empty, too long, no known word).
class ReferenceRefused : public AssessmentRefused {
 public:
  using AssessmentRefused::AssessmentRefused;
};

class PronunciationAssessor {
 public:
  virtual ~PronunciationAssessor() = default;
  // Throws AssessmentRefused for unusable input, std::runtime_error when the
  // assessment cannot be made. The result satisfies hasValidScores.
  [[nodiscard]] virtual lc::AssessmentResult assess(const AssessmentRequest& request) = 0;
};

enum AssessOutcome : int {
  assessed = 0,                // *result holds the assessment
  assessRefused = 1,           // the recording is unusable; *message says why
  assessFailed = 2,            // the recogniser failed or its model is missing; *message says how
  assessReferenceRefused = 3,  // the reference text is unusable; *message says why
};

// Assesses `request`; returns an AssessOutcome. Safe to call from any thread;
// calls are serialized on one recogniser, which the module loads on first use
// and keeps.
using AssessFunction = int (*)(const AssessmentRequest* request, lc::AssessmentResult* result,
                               std::string* message);

// A PronunciationAssessor over a module's AssessFunction.
class ModuleAssessor final : public PronunciationAssessor {
 public:
  explicit ModuleAssessor(AssessFunction function) : function_(function) {}
  [[nodiscard]] lc::AssessmentResult assess(const AssessmentRequest& request) override {
    lc::AssessmentResult result;
    std::string message;
    switch (function_(&request, &result, &message)) {
      case assessed: return result;
      case assessRefused: throw AssessmentRefused(message);
      case assessReferenceRefused: throw ReferenceRefused(message);
      default: throw std::runtime_error(message);
    }
  }

 private:
  AssessFunction function_;
};

}  // namespace quivo::speech
