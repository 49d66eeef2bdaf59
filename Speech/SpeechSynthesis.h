// English speech made on the machine (espeak-ng), for the learner's app and
// `quivo speaking say`. The synthesizer lives in libquivo-speech.so, which
// only the commands that speak open: the widget's commands never map it.
//
// The module exports one entry point, quivoSpeechSynthesize, of type
// SpeechSynthesizeFunction. No exception crosses it: a refusal (text empty,
// too long or not UTF-8, unknown voice, speech too long) or an engine
// failure comes back as an outcome code with an English message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quivo::speech {

inline constexpr const char* speechModuleFile = "libquivo-speech.so";
inline constexpr const char* speechSynthesizeSymbol = "quivoSpeechSynthesize";

// Bounds on what one request may make.
inline constexpr std::size_t maxSpeechTextBytes = 1000;
inline constexpr double maxSpeechSeconds = 60.0;

// Words per minute of the two speeds.
inline constexpr int normalWordsPerMinute = 165;
inline constexpr int slowWordsPerMinute = 115;

struct SpeechRequest {
  std::string text;             // UTF-8, spoken as plain text (no markup)
  bool slow = false;            // the learner's slow-speech setting
  std::string voice = "en-us";  // an English espeak-ng voice: "en-us", "en-gb", "en-us+f3"...
};

// Where espeak-ng says a word starts: the word's span in the request's text,
// in UTF-16 code units (what lc::SpeechSegments takes), and the time in the
// audio at which it is spoken.
struct SpokenWord {
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t audioMs = 0;
  bool operator==(const SpokenWord&) const = default;
};

struct SynthesizedSpeech {
  std::string wav;  // a complete 16-bit mono PCM WAV file
  int sampleRate = 0;
  double seconds = 0;
  std::vector<SpokenWord> words;  // in speaking order
};

enum SpeechOutcome : int {
  speechMade = 0,     // *speech holds the audio
  speechRefused = 1,  // the request is outside the bounds; *message says which
  speechFailed = 2,   // espeak-ng failed; *message says how
};

// Synthesizes `request`; returns a SpeechOutcome. Safe to call from any
// thread (calls are serialized: espeak-ng keeps global state).
using SpeechSynthesizeFunction = int (*)(const SpeechRequest* request, SynthesizedSpeech* speech,
                                         std::string* message);

}  // namespace quivo::speech
