// The espeak-ng synthesizer behind libquivo-speech.so (SpeechSynthesis.h).
#pragma once

#include <stdexcept>

#include "Speech/SpeechSynthesis.h"

namespace quivo::speech {

// A request outside the synthesizer's bounds.
class SpeechRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Speaks `request`. Throws SpeechRefused for a request outside the bounds,
// std::runtime_error when espeak-ng fails. Serialized across threads.
[[nodiscard]] SynthesizedSpeech synthesize(const SpeechRequest& request);

}  // namespace quivo::speech
