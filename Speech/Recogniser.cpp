/*
 * Runs one pocketsphinx decoder under two named searches: a free one over the language model, set
 * up once, and a forced one whose grammar is rebuilt for each alignment. Both go through decode,
 * which feeds the samples as one utterance and turns the segments into words with frame spans and
 * per-frame scores. Nothing here locks, so callers must not overlap calls on one instance.
 */
#include "Speech/Recogniser.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>

#include <filesystem>
#include <stdexcept>

namespace quivo::speech {

// Frees the decoder even when Recogniser's constructor throws after ps_init, since the member
// holding it is already built by then.
struct Recogniser::Decoder {
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps != nullptr) ps_free(ps);
  }
};

namespace {

constexpr const char* freeSearch = "free";
constexpr const char* forcedSearch = "forced";

// Silence and noise entries such as "<sil>" or "[NOISE]" are no spoken words and must not reach
// the scorer.
bool isFiller(const std::string& word) {
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// "word(2)", an alternative pronunciation, is the word.
std::string baseWord(const char* word) {
  std::string text = word;
  // "read(2)" becomes "read"; a parenthesis at position 0 is left alone, so the result is not cut
  // to nothing.
  if (const auto paren = text.find('('); paren != std::string::npos && paren > 0)
    text.resize(paren);
  return text;
}

Pass decode(ps_decoder_t* ps, const char* search, const std::vector<std::int16_t>& samples) {
  if (ps_set_search(ps, search) < 0)
    throw std::runtime_error("the recogniser has no search " + std::string(search));
  if (ps_start_utt(ps) < 0) throw std::runtime_error("the recogniser could not start");
  if (!samples.empty() && ps_process_raw(ps, samples.data(), samples.size(), FALSE, TRUE) < 0) {
    // The decoder is reused, so the utterance is closed before throwing; left open, it would block
    // the next start.
    ps_end_utt(ps);
    throw std::runtime_error("the recogniser could not read the recording");
  }
  if (ps_end_utt(ps) < 0) throw std::runtime_error("the recogniser could not finish");
  Pass pass;
  std::int32_t score = 0;
  const char* hypothesis = ps_get_hyp(ps, &score);
  // No hypothesis is not an error: the pass comes back incomplete and without words, which lets
  // the caller try a looser grammar.
  pass.complete = hypothesis != nullptr;
  if (hypothesis == nullptr) return pass;
  logmath_t* logmath = ps_get_logmath(ps);
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    std::string word = baseWord(ps_seg_word(seg));
    if (isFiller(word)) continue;
    AlignedWord aligned{.word = std::move(word)};
    ps_seg_frames(seg, &aligned.start, &aligned.end);
    std::int32_t ascr = 0, lscr = 0, lback = 0;
    ps_seg_prob(seg, &ascr, &lscr, &lback);
    // The acoustic score is a sum over the word's frames in the decoder's own log base. Converted
    // to natural log and divided by length, it compares across words: -600 over 30 frames gives
    // -20. The max avoids dividing by zero.
    aligned.scorePerFrame = logmath_log_to_ln(logmath, ascr) / std::max(1, aligned.frames());
    pass.words.push_back(std::move(aligned));
  }
  return pass;
}

}  // namespace

Recogniser::Recogniser(const std::string& modelDir) : decoder_(std::make_unique<Decoder>()) {
  const std::filesystem::path dir(modelDir);
  const std::string hmm = (dir / "en-us").string();
  const std::string lm = (dir / "en-us.lm.bin").string();
  const std::string dict = (dir / "cmudict-en-us.dict").string();
  for (const std::string& path : {hmm, lm, dict}) {
    if (!std::filesystem::exists(path)) {
      throw std::runtime_error("the recogniser's model is missing: " + path +
                               " (install pocketsphinx-en-us)");
    }
  }
  err_set_logfp(nullptr);  // the library logs to stderr otherwise
  // The free pass is a single tree search (no flat-lexicon rescoring, no
  // best-path search), guided by a phone loop looking ten frames ahead and
  // bounded in the sound models and words it keeps per frame; the forced
  // pass's grammar is small enough for any of these bounds.
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict",
                                 dict.c_str(), "-bestpath", "no", "-fwdflat", "no", "-pl_window",
                                 "10", "-maxhmmpf", "3000", "-maxwpf", "10", "-dither", "yes",
                                 nullptr);
  if (config == nullptr) throw std::runtime_error("the recogniser's settings were refused");
  decoder_->ps = ps_init(config);
  // ps_init keeps its own reference to the settings, so ours is dropped here, before the check, to
  // cover failure too.
  cmd_ln_free_r(config);
  if (decoder_->ps == nullptr) throw std::runtime_error("the recogniser could not load its model");
  if (ps_set_lm_file(decoder_->ps, freeSearch, lm.c_str()) < 0) {
    throw std::runtime_error("the recogniser could not load its language model");
  }
}

Recogniser::~Recogniser() = default;

bool Recogniser::knows(const std::string& word) const {
  char* pronunciation = ps_lookup_word(decoder_->ps, word.c_str());
  if (pronunciation == nullptr) return false;
  // The lookup returns an allocated copy that the caller must free.
  ckd_free(pronunciation);
  return true;
}

Pass Recogniser::recognise(const std::vector<std::int16_t>& samples) {
  return decode(decoder_->ps, freeSearch, samples);
}

// Words must be in the dictionary, or the grammar is refused. For "the" and "cat" the rule is "the
// cat", or "[the] [cat]" when skippable, where brackets mark optional words. Setting it replaces
// the previous forced grammar.
Pass Recogniser::align(const std::vector<std::int16_t>& samples,
                       const std::vector<std::string>& words, bool skippable) {
  std::string grammar = "#JSGF V1.0;\ngrammar forced;\npublic <utterance> =";
  for (const std::string& word : words) grammar += skippable ? " [" + word + "]" : " " + word;
  grammar += ";\n";
  if (words.empty() || ps_set_jsgf_string(decoder_->ps, forcedSearch, grammar.c_str()) < 0) {
    throw std::runtime_error("the recogniser refused the reference grammar");
  }
  return decode(decoder_->ps, forcedSearch, samples);
}

}  // namespace quivo::speech
