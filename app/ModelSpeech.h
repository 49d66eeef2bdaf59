// The model sentence of a shadowing drill, spoken by the machine: WAV audio
// from the speech module (libquivo-speech.so, opened on first use), cached
// by text and speed. Kept apart so that every screen that speaks can share
// one way of making speech.
#pragma once

#include <string>

namespace quivo::app {

// The WAV bytes of `text` at normal or slow speed. Throws std::runtime_error
// (English) when the module is missing or refuses the text.
[[nodiscard]] std::string modelSpeechWav(const std::string& text, bool slow);

}  // namespace quivo::app
