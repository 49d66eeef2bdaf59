// The offline assessor behind libquivo-assess.so: pocketsphinx with Debian's
// US English model, scored by Scoring.h's rubric.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Speech/Assessment.h"

namespace quivo::speech {

class Recogniser;

class OfflineAssessor final : public PronunciationAssessor {
 public:
  // `modelDir`: the pocketsphinx model, loaded on the first assessment.
  explicit OfflineAssessor(std::string modelDir = defaultModelDir());
  ~OfflineAssessor() override;

  [[nodiscard]] lc::AssessmentResult assess(const AssessmentRequest& request) override;

  [[nodiscard]] static std::string defaultModelDir();

 private:
  std::string modelDir_;
  std::mutex mutex_;
  std::unique_ptr<Recogniser> recogniser_;
};

}  // namespace quivo::speech
