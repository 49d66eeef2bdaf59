// The model sentence of a shadowing drill, spoken by the machine: WAV audio
// from the speech module (libquivo-speech.so, opened on first use) with the
// words as espeak-ng places them (through synthesizeSpeech, the app's one
// call into the module), cached by text and speed.
#pragma once

#include <string>
#include <vector>

#include "Speech/SpeechSynthesis.h"

namespace quivo::app {

struct ModelSpeech {
  std::string wav;
  std::vector<speech::SpokenWord> words;  // UTF-16 spans of the text, in speaking order
};

// `text` spoken at normal or slow speed. Throws Refusal (MachineSpeech.h)
// when the module is missing or refuses the text.
[[nodiscard]] ModelSpeech modelSpeech(const std::string& text, bool slow);

}  // namespace quivo::app
