// The offline pronunciation assessment run in a child process, this same
// program's `quivo speaking assess`, so that a server asked to stop ends an
// assessment under way at once: the child is killed, and it writes no file.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "LearningCore/speaking/AssessmentResult.h"

namespace quivo::app {

// The assessment was given up because the server is stopping.
class AssessmentStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Assesses the recording `wav` (a PCM WAV file) against `reference` (the
// sentence of a scripted attempt). Looks at `stop` at least every tenth of
// a second. Throws speech::ReferenceRefused or speech::AssessmentRefused for
// unusable input, AssessmentStopped, and std::runtime_error for any other
// failure (with the child's last line of standard error).
[[nodiscard]] lc::AssessmentResult assessInChildProcess(const std::filesystem::path& wav,
                                                        const std::optional<std::string>& reference,
                                                        const std::atomic<bool>& stop);

}  // namespace quivo::app
