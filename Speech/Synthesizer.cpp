/*
 * Checks a speech request, has espeak-ng speak it into memory, and returns a WAV with the position
 * and time of each word. Validation needs no engine and runs before the lock; everything that
 * touches espeak-ng's global state runs under engineMutex. During espeak_Synth the engine calls
 * collect, which reaches the request's buffers through `current`. The word events are then
 * translated from espeak-ng's code point positions to UTF-16 with the table built during
 * validation.
 */
#include "Speech/Synthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "Speech/Wav.h"

namespace quivo::speech {
namespace {

// UTF-16 offset of each code point of valid UTF-8 `text` (one entry more than
// the text has code points: the last is the text's UTF-16 length), or absent
// when the text is not valid UTF-8.
std::optional<std::vector<std::int64_t>> utf16Offsets(std::string_view text) {
  // For "a😀b" the result is {0, 1, 3, 4}: the emoji lies outside the 16-bit range and takes two
  // units.
  std::vector<std::int64_t> offsets;
  std::int64_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      code = lead & 0x07;
    } else {
      // Stray continuation bytes, 0xC0 and 0xC1 (which only begin overlong forms) and leads from
      // 0xF5 up (beyond U+10FFFF) end here.
      return std::nullopt;
    }
    // Must precede the loop below, which reads the continuation bytes without checking the end of
    // the text.
    if (at + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    offsets.push_back(units);
    units += code >= 0x10000 ? 2 : 1;
    at += static_cast<std::size_t>(length);
  }
  offsets.push_back(units);
  return offsets;
}

// Checks only the shape of the name; whether such a voice exists is left to selectVoice. The
// character list keeps slashes, dots and spaces out of what espeak-ng is given.
bool isEnglishVoice(const std::string& voice) {
  if (voice.size() < 2 || voice.size() > 40 || !voice.starts_with("en")) return false;
  return std::all_of(voice.begin(), voice.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '+';
  });
}

std::mutex engineMutex;

struct Collected {
  std::vector<std::int16_t> samples;
  std::vector<espeak_EVENT> words;
  std::size_t maxSamples = 0;
  bool tooLong = false;
};

// What the running synthesis collects into (engineMutex held).
Collected* current = nullptr;

// Called by espeak-ng with successive blocks of audio. A non-zero return stops the synthesis.
// Samples and events are copied because the buffers belong to the engine; the last call may bring
// a null `wav`.
int collect(short* wav, int count, espeak_EVENT* events) {
  Collected* collected = current;
  if (collected == nullptr) return 1;
  for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type == espeakEVENT_WORD) collected->words.push_back(*event);
  }
  if (wav != nullptr && count > 0) {
    // Tested before copying, so the buffer never grows past maxSamples. The flag lets synthesize
    // tell this stop from an engine failure.
    if (collected->samples.size() + static_cast<std::size_t>(count) > collected->maxSamples) {
      collected->tooLong = true;
      return 1;  // stops the synthesis
    }
    collected->samples.insert(collected->samples.end(), wav, wav + count);
  }
  return 0;
}

int engineRate = 0;  // espeak-ng's sample rate once initialized

// Selects `voice`: a voice name ("en-us", "en-us+f3"), else a language one
// of the installed voices lists exactly ("en-gb").
bool selectVoice(const std::string& voice) {
  if (espeak_SetVoiceByName(voice.c_str()) == EE_OK) return true;
  // Language names carry no variant, so "en-us+f3" is looked up as "en-us".
  const std::string language = voice.substr(0, voice.find('+'));
  bool listed = false;
  for (const espeak_VOICE* const* v = espeak_ListVoices(nullptr); v != nullptr && *v != nullptr;
       ++v) {
    // `languages`: a priority byte, a language name and its terminator,
    // repeated, ended by a zero byte.
    for (const char* entry = (*v)->languages; entry != nullptr && *entry != 0;
         entry += 1 + std::strlen(entry + 1) + 1) {
      // entry + 1 skips the priority byte. For "en-gb" the loop then moves on by 1 + 5 + 1 = 7
      // bytes.
      if (language == entry + 1) listed = true;
    }
  }
  // Selecting by properties settles for the closest voice, so without this test an unknown
  // language would be spoken by some other voice instead of being refused.
  if (!listed) return false;
  espeak_VOICE wanted{};
  wanted.languages = language.c_str();
  return espeak_SetVoiceByProperties(&wanted) == EE_OK;
}

}  // namespace

SynthesizedSpeech synthesize(const SpeechRequest& request) {
  if (request.text.empty()) throw SpeechRefused("there is no text to speak");
  if (request.text.size() > maxSpeechTextBytes) {
    throw SpeechRefused("the text is longer than " + std::to_string(maxSpeechTextBytes) + " bytes");
  }
  const auto offsets = utf16Offsets(request.text);
  if (!offsets) throw SpeechRefused("the text is not valid UTF-8");
  if (!isEnglishVoice(request.voice)) {
    throw SpeechRefused("unknown voice \"" + request.voice +
                        "\"; use an English espeak-ng voice such as en-us");
  }

  const std::lock_guard lock(engineMutex);
  // Started once, by the first valid request. After a failed start engineRate is still 0, so the
  // next request tries again.
  if (engineRate == 0) {
    const int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
      throw std::runtime_error("espeak-ng could not start (is espeak-ng-data installed?)");
    espeak_SetSynthCallback(collect);
    engineRate = rate;
  }
  if (!selectVoice(request.voice))
    throw SpeechRefused("espeak-ng has no voice \"" + request.voice + "\"");
  // Set on every request because the engine keeps its parameters: a normal request after a slow
  // one would otherwise stay slow.
  espeak_SetParameter(espeakRATE, request.slow ? slowWordsPerMinute : normalWordsPerMinute, 0);
  espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);

  Collected collected;
  collected.maxSamples = static_cast<std::size_t>(maxSpeechSeconds * engineRate);
  // Points at a local, so it must be cleared as soon as espeak_Synth returns. In synchronous mode
  // all callbacks have run by then.
  current = &collected;
  const espeak_ERROR result = espeak_Synth(request.text.c_str(), request.text.size() + 1, 0,
                                           POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  current = nullptr;
  // Looked at before `result`, so that a synthesis stopped by collect is reported as a refusal
  // whatever code espeak-ng returned.
  if (collected.tooLong) {
    throw SpeechRefused("the speech would last longer than " +
                        std::to_string(static_cast<int>(maxSpeechSeconds)) + " s");
  }
  if (result != EE_OK) throw std::runtime_error("espeak-ng could not speak the text");
  if (collected.samples.empty()) throw std::runtime_error("espeak-ng made no audio for the text");

  SynthesizedSpeech speech;
  speech.sampleRate = engineRate;
  const MonoAudio audio{.sampleRate = engineRate, .samples = std::move(collected.samples)};
  speech.seconds = audio.seconds();
  speech.wav = encodeWav(audio);
  // espeak-ng counts positions in characters (code points) from 1.
  const auto characters = static_cast<std::int64_t>(offsets->size()) - 1;
  // Both ends are clamped to the table's range before they index it. In "😀 hi" the word at
  // position 3 with length 2 covers code points 2 to 4, which gives start 3 and length 2 in
  // UTF-16. Empty spans are dropped.
  for (const espeak_EVENT& event : collected.words) {
    const std::int64_t first = std::clamp<std::int64_t>(event.text_position - 1, 0, characters);
    const std::int64_t last = std::clamp<std::int64_t>(first + event.length, first, characters);
    if (last == first) continue;
    speech.words.push_back({.start = (*offsets)[static_cast<std::size_t>(first)],
                            .length = (*offsets)[static_cast<std::size_t>(last)] -
                                      (*offsets)[static_cast<std::size_t>(first)],
                            .audioMs = event.audio_position});
  }
  return speech;
}

}  // namespace quivo::speech
