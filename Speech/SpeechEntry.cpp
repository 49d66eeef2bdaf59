// libquivo-speech.so's one exported function (SpeechSynthesis.h).
#include <exception>

#include "Speech/Synthesizer.h"

extern "C" __attribute__((visibility("default"))) int quivoSpeechSynthesize(
    const quivo::speech::SpeechRequest* request, quivo::speech::SynthesizedSpeech* speech,
    std::string* message) {
  // SpeechRefused is a std::runtime_error, so its handler must come before the one for
  // std::exception, or refusals would be reported as failures. On success *message is left
  // untouched; the three pointers must not be null.
  try {
    *speech = quivo::speech::synthesize(*request);
    return quivo::speech::speechMade;
  } catch (const quivo::speech::SpeechRefused& error) {
    *message = error.what();
    return quivo::speech::speechRefused;
  } catch (const std::exception& error) {
    *message = error.what();
  } catch (...) {
    *message = "speech synthesis failed";
  }
  return quivo::speech::speechFailed;
}
