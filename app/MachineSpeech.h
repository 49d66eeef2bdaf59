// English speech made on this machine for the page: a sentence as WAV audio
// (espeak-ng, in libquivo-speech.so, opened on first use) and where each of
// its words is spoken, with the highlight of that word as lc::SpeechSegments
// splits the sentence. The page plays the audio and shows, at each instant,
// the split of the last word started; it splits nothing itself.
//
// Sentences are made on a thread of their own, so a long one never holds up
// the server, and kept in a cache bounded in entries and bytes, by text and
// speed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "Speech/SpeechSynthesis.h"

namespace quivo::app {

// The longest text the page may ask to hear, in UTF-8 bytes (a word's
// example or a phrase is far shorter).
inline constexpr std::size_t maximumSpokenTextBytes = 400;
inline constexpr std::size_t speechCacheEntries = 64;
inline constexpr std::size_t speechCacheBytes = 16 * 1024 * 1024;
inline constexpr std::size_t speechQueueLength = 32;  // sentences waiting to be made

// The one call into the speech module: `text` spoken at normal or slow
// speed. Throws Refusal: 400 for a text the module refuses (empty, not
// UTF-8), 413 for one over maximumSpokenTextBytes, 500 when the module
// cannot be opened or espeak-ng fails.
[[nodiscard]] speech::SynthesizedSpeech synthesizeSpeech(const std::string& text, bool slow);

// One word being spoken: from `atMs` into the audio until the next mark,
// the text is shown as before / active / after.
struct SpokenMark {
  std::int64_t atMs = 0;
  std::int64_t start = 0;  // the word's span in UTF-16 code units, as espeak-ng reported it
  std::int64_t length = 0;
  std::string before;
  std::string active;
  std::string after;
};

// GET /api/speech's answer.
struct SpeechAnswer {
  std::string text;
  bool slow = false;
  std::string audio;  // where the WAV is
  std::int64_t durationMs = 0;
  std::vector<SpokenMark> marks;
};

struct SpokenSentence {
  std::string wav;
  std::string json;  // the SpeechAnswer
};

// The address of a sentence's audio and of its answer.
[[nodiscard]] std::string speechAddress(bool audio, std::string_view text, bool slow);

class SpeechMaker {
 public:
  using Done = std::function<void(std::shared_ptr<const SpokenSentence>, std::exception_ptr)>;
  // Makes one sentence on the speech thread, or throws the Refusal why not.
  using Make =
      std::function<std::shared_ptr<const SpokenSentence>(const std::string& text, bool slow)>;

  // Sentences made by espeak-ng through the speech module, or by `make`.
  explicit SpeechMaker(Make make = {});
  ~SpeechMaker();
  SpeechMaker(const SpeechMaker&) = delete;
  SpeechMaker& operator=(const SpeechMaker&) = delete;

  // Calls `done` with the sentence, at once when it is cached, otherwise on
  // the speech thread once made; or with the Refusal why not. Refuses an
  // over-long text before anything is made, and (503) a sentence when
  // speechQueueLength wait already.
  void speak(std::string text, bool slow, Done done);

  // Ends the speech thread; sentences not yet made are dropped, their
  // `done` never called.
  void stop();

 private:
  std::shared_ptr<const SpokenSentence> cached(const std::string& key);
  void keep(const std::string& key, std::shared_ptr<const SpokenSentence> sentence);

  Make make_;
  std::mutex mutex_;
  std::list<std::string> order_;  // most recently used first
  std::map<std::string,
           std::pair<std::shared_ptr<const SpokenSentence>, std::list<std::string>::iterator>>
      cache_;
  std::size_t bytes_ = 0;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quivo::app

namespace lc {

template <>
inline constexpr auto json::fieldsOf<quivo::app::SpokenMark> = std::tuple{
    json::key("atMs", &quivo::app::SpokenMark::atMs),
    json::key("start", &quivo::app::SpokenMark::start),
    json::key("length", &quivo::app::SpokenMark::length),
    json::key("before", &quivo::app::SpokenMark::before),
    json::key("active", &quivo::app::SpokenMark::active),
    json::key("after", &quivo::app::SpokenMark::after),
};

template <>
inline constexpr auto json::fieldsOf<quivo::app::SpeechAnswer> = std::tuple{
    json::key("text", &quivo::app::SpeechAnswer::text),
    json::key("slow", &quivo::app::SpeechAnswer::slow),
    json::key("audio", &quivo::app::SpeechAnswer::audio),
    json::key("durationMs", &quivo::app::SpeechAnswer::durationMs),
    json::key("marks", &quivo::app::SpeechAnswer::marks),
};

}  // namespace lc
