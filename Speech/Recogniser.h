// The pocketsphinx passes the offline assessor makes over one recording.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quivo::speech {

inline constexpr int recogniserSampleRate = 16000;
inline constexpr int framesPerSecond = 100;

// A word the recogniser placed in the recording: frames [start, end], and its
// acoustic score per frame (the decoder's scaled log-likelihood, relative to
// the best scoring sound of each frame, as a natural logarithm): 0 when every
// frame fits the word's sounds best, more negative as they fit worse.
struct AlignedWord {
  std::string word;  // lower case, as in the recogniser's dictionary
  int start = 0;
  int end = 0;
  double scorePerFrame = 0;
  [[nodiscard]] int frames() const { return end - start + 1; }
};

struct Pass {
  bool complete = false;           // the search reached the end of its grammar
  std::vector<AlignedWord> words;  // fillers and silences left out
};

class Recogniser {
 public:
  // Loads the acoustic model, dictionary and language model from `modelDir`
  // (Debian: /usr/share/pocketsphinx/model/en-us). Throws std::runtime_error.
  explicit Recogniser(const std::string& modelDir);
  ~Recogniser();
  Recogniser(const Recogniser&) = delete;
  Recogniser& operator=(const Recogniser&) = delete;

  // Whether `word` (lower case) is in the dictionary.
  [[nodiscard]] bool knows(const std::string& word) const;

  // The general language model's best guess.
  [[nodiscard]] Pass recognise(const std::vector<std::int16_t>& samples);

  // The words `words` (each known) forced onto the recording in order, with
  // optional silences between them; with `skippable`, each word may be left
  // out (the fallback when the strict grammar cannot be completed).
  [[nodiscard]] Pass align(const std::vector<std::int16_t>& samples,
                           const std::vector<std::string>& words, bool skippable = false);

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace quivo::speech
