// The offline assessor's honest figures on recordings made here: each course
// sentence (data/content-bundle.json) spoken by espeak-ng in two voices at
// two speeds, assessed against its own text, against three other sentences,
// and silence and noise against every sentence. Prints the recogniser's word
// error rate, how often the right reference scores above a wrong one and
// above silence and noise, and the time an assessment takes per second of
// audio. A quality report, not a timed test: it exits 1 only when a target
// is missed.
//
//   speech_quality [CONTENT_BUNDLE]   (default: the source tree's data/)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/detail/AssessmentResultJson.h"
#include "Speech/OfflineAssessor.h"
#include "Speech/Scoring.h"
#include "Speech/Synthesizer.h"
#include "Speech/Wav.h"

namespace {

struct Sentence {
  std::string id;
  std::string textEn;
};

struct Bundle {
  std::vector<Sentence> sentences;
};

}  // namespace

// Explicit specialisations of a template from lc::json have to sit in a namespace that encloses
// it, so the anonymous namespace closes here and opens again below. They must also come before the
// decode call in main that uses them.
template <>
inline constexpr auto lc::json::fieldsOf<Sentence> =
    std::tuple{lc::json::key("id", &Sentence::id), lc::json::key("textEn", &Sentence::textEn)};
template <>
inline constexpr auto lc::json::fieldsOf<Bundle> =
    std::tuple{lc::json::key("sentences", &Bundle::sentences)};

namespace {

using namespace quivo::speech;
using Clock = std::chrono::steady_clock;

// Both sides of the word error rate go through this same split, so a difference in keys comes from
// the words and not from two ways of cutting text.
std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (const auto& word : splitReference(text)) keys.push_back(word.key);
  return keys;
}

// Word-level Levenshtein distance, where an insertion, a deletion and a substitution cost 1 each.
// One row is kept instead of the full table. For a = {the, cat} and b = {the, cat, sat} the row
// goes from 0 1 2 3 to 1 0 1 2 to 2 1 0 1, and the last cell gives 1.
std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is both the cell above now and the diagonal of the next column, so it is
      // saved before being overwritten.
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The one figure compared between references: how well the reference as a
// whole was said (accuracy counts omitted words as 0).
double overall(const lc::AssessmentResult& result) { return result.accuracy.value_or(0); }

std::string silentWav(double seconds) {
  MonoAudio audio{.sampleRate = 16000};
  audio.samples.assign(static_cast<std::size_t>(seconds * 16000), 0);
  return encodeWav(audio);
}

// The seed fixes the generator's sequence, so repeated runs of one build score the same noise. 3
// seconds make 48000 samples.
std::string noiseWav(double seconds, unsigned seed) {
  MonoAudio audio{.sampleRate = 16000};
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, 3000);
  for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * 16000); ++i) {
    // Gaussian values have no bound, and converting a double outside the 16-bit range is
    // undefined, so the clamp has to come before the cast.
    audio.samples.push_back(
        static_cast<std::int16_t>(std::clamp(gauss(random), -32000.0, 32000.0)));
  }
  return encodeWav(audio);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bundlePath = argc > 1 ? argv[1] : QUIVO_SOURCE_DATA_DIR "/content-bundle.json";
  const auto bundle = lc::json::decode<Bundle>(lc::readFile(bundlePath));
  const auto& sentences = bundle.sentences;
  // Capped at one less than the sentence count so that the wrap-around below never comes back to
  // the sentence spoken: with 3 sentences it is 2.
  const std::size_t wrongPerRecording = std::min<std::size_t>(3, sentences.size() - 1);

  // One assessor serves the whole run, so the loading cost falls on the warm-up call and stays out
  // of assessSeconds.
  OfflineAssessor assessor;
  // The model loads on the first assessment; the app keeps it loaded.
  const auto loadStart = Clock::now();
  (void)assessor.assess({.wav = silentWav(0.5), .reference = std::string("hello")});
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();

  std::size_t errors = 0, referenceWords = 0;
  std::size_t pairs = 0, rightAbove = 0, silencePairs = 0, aboveSilence = 0;
  double audioSeconds = 0, assessSeconds = 0;
  double rightAccuracy = 0, wrongAccuracy = 0, rightCompleteness = 0, wrongCompleteness = 0;
  std::size_t recordings = 0, wrongCount = 0;
  std::vector<std::string> misses;

  const std::string silence = silentWav(3), noise = noiseWav(3, 7);
  // Holds two scores per sentence, one for silence and one for noise. They don't depend on the
  // voice or speed, so they are computed once and reused for each recording.
  std::vector<double> silenceScores;
  for (const auto& sentence : sentences) {
    for (const std::string* wav : {&silence, &noise}) {
      silenceScores.push_back(
          overall(assessor.assess({.wav = *wav, .reference = sentence.textEn})));
    }
  }

  for (const std::string voice : {"en-us", "en-gb"}) {
    for (const bool slow : {false, true}) {
      for (std::size_t s = 0; s < sentences.size(); ++s) {
        const auto speech = synthesize({.text = sentences[s].textEn, .slow = slow, .voice = voice});
        // The clock starts after synthesis and stops before the wrong references are tried, so
        // only the assessment against the right text is timed, matched by one count of the
        // recording's seconds.
        const auto start = Clock::now();
        const auto right = assessor.assess({.wav = speech.wav, .reference = sentences[s].textEn});
        assessSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        audioSeconds += speech.seconds;
        ++recordings;
        rightAccuracy += right.accuracy.value_or(0);
        rightCompleteness += right.completeness.value_or(0);

        const auto said = keysOf(sentences[s].textEn);
        // A missing transcript becomes an empty key list, whose distance is the full number of
        // words said: it counts as everything missed.
        errors += editDistance(said, keysOf(right.transcript.value_or("")));
        referenceWords += said.size();

        for (std::size_t k = 1; k <= wrongPerRecording; ++k) {
          // Takes the sentences that follow in the bundle, wrapping at the end: with 5 sentences
          // and s = 4, k = 1, 2, 3 picks 0, 1 and 2.
          const auto& other = sentences[(s + k) % sentences.size()];
          const auto wrong = assessor.assess({.wav = speech.wav, .reference = other.textEn});
          ++pairs;
          ++wrongCount;
          wrongAccuracy += wrong.accuracy.value_or(0);
          wrongCompleteness += wrong.completeness.value_or(0);
          // The comparison is strict, so a tie counts as a miss and is listed in the report.
          if (overall(right) > overall(wrong)) {
            ++rightAbove;
          } else {
            misses.push_back(voice + (slow ? " slow " : " ") + sentences[s].id + " vs " + other.id);
          }
        }
        // Each recording must beat the scores of all sentences, not just its own: 10 sentences
        // give 20 scores and 40 recordings, hence 800 pairs.
        for (const double quiet : silenceScores) {
          ++silencePairs;
          if (overall(right) > quiet) ++aboveSilence;
        }
      }
    }
  }

  // Errors are pooled over all words, so long sentences weigh more than short ones. Inserted words
  // count too, which lets the rate pass 100 %.
  const double wer = referenceWords ? 100.0 * static_cast<double>(errors) / referenceWords : 0;
  const double rightShare = pairs ? 100.0 * static_cast<double>(rightAbove) / pairs : 0;
  const double perSecond = audioSeconds > 0 ? assessSeconds / audioSeconds : 0;
  const double maxQuiet = *std::max_element(silenceScores.begin(), silenceScores.end());
  std::printf("Offline pronunciation assessment (%s, rubric %s)\n", offlineProvider,
              offlineRubricVersion);
  std::printf(
      "  recordings: %zu (%zu sentences x 2 voices x 2 speeds, espeak-ng), %.1f s of audio\n",
      recordings, sentences.size(), audioSeconds);
  std::printf("  word error rate of the free recognition: %.1f %% (%zu errors in %zu words)\n", wer,
              errors, referenceWords);
  std::printf("  right reference above a wrong one: %zu of %zu pairs (%.1f %%; target >= 95 %%)\n",
              rightAbove, pairs, rightShare);
  std::printf(
      "  right reference above silence and noise: %zu of %zu pairs (target: all); "
      "highest silence/noise accuracy %.1f\n",
      aboveSilence, silencePairs, maxQuiet);
  std::printf("  mean accuracy / completeness: right %.1f / %.1f, wrong %.1f / %.1f\n",
              rightAccuracy / recordings, rightCompleteness / recordings,
              wrongAccuracy / wrongCount, wrongCompleteness / wrongCount);
  std::printf("  time per second of audio: %.3f s (target <= 0.5 s); model load once: %.2f s\n",
              perSecond, loadSeconds);
  for (const auto& miss : misses) std::printf("  not above: %s\n", miss.c_str());
  // All three targets must hold. With 120 pairs, 114 right ones are just enough (95 %), while a
  // single silence or noise score that is not beaten misses the target.
  const bool met = rightShare >= 95 && aboveSilence == silencePairs && perSecond <= 0.5;
  std::printf("  targets: %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
