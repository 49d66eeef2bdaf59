/*
 * Turns a text into a WAV and a JSON answer that splits the text around each spoken word. A
 * request enters speak(), which answers from the cache on the caller's thread or queues a job. The
 * speech thread takes jobs in order, looks in the cache again, calls make_, stores the result and
 * hands it to done. mutex_ guards the cache, its order list, the byte count, the queue and
 * stopping_; it is not held while a job runs or done is called.
 */
#include "app/MachineSpeech.h"

#include <cmath>
#include <cstdio>

#include "LearningCore/foundation/Url.h"
#include "LearningCore/speaking/SpeechSegments.h"
#include "app/LearnerApp.h"
#include "cli/PluginLoader.h"

namespace quivo::app {

namespace {

constexpr const char* cannotSpeak = "Máy chưa đọc được câu này; hãy thử lại.";

speech::SpeechSynthesizeFunction synthesizer() {
  // Opened once and kept for the life of the server.
  static const auto function = [] {
    // The catch keeps the exception inside the initializer, so the static is set to null and
    // loading is not tried again: after one failure, each later call is refused with 500 until the
    // process restarts.
    try {
      return reinterpret_cast<speech::SpeechSynthesizeFunction>(
          loadPluginSymbol(speech::speechModuleFile, speech::speechSynthesizeSymbol));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quivo serve: %s\n", error.what());
      return speech::SpeechSynthesizeFunction{};
    }
  }();
  if (function == nullptr) {
    throw Refusal(500, cannotSpeak, "the speech module could not be opened");
  }
  return function;
}

std::string cacheKey(const std::string& text, bool slow) { return (slow ? "1" : "0") + text; }

std::shared_ptr<const SpokenSentence> make(const std::string& text, bool slow) {
  speech::SynthesizedSpeech made = synthesizeSpeech(text, slow);
  SpeechAnswer answer{.text = text,
                      .slow = slow,
                      .audio = speechAddress(true, text, slow),
                      .durationMs = std::llround(made.seconds * 1000),
                      .marks = {}};
  // Word spans count UTF-16 units while text is UTF-8, so the cut is left to SpeechSegments and
  // not done with substr.
  for (const speech::SpokenWord& word : made.words) {
    lc::SpeechSegments split(text, lc::Utf16Range{.start = word.start, .length = word.length});
    answer.marks.push_back({.atMs = word.audioMs,
                            .start = word.start,
                            .length = word.length,
                            .before = std::move(split.before),
                            .active = std::move(split.active),
                            .after = std::move(split.after)});
  }
  auto sentence = std::make_shared<SpokenSentence>();
  sentence->wav = std::move(made.wav);
  sentence->json = lc::json::encode(answer);
  return sentence;
}

}  // namespace

speech::SynthesizedSpeech synthesizeSpeech(const std::string& text, bool slow) {
  if (text.size() > maximumSpokenTextBytes) {
    throw Refusal(413, "Câu quá dài để đọc.",
                  "speech text of " + std::to_string(text.size()) + " bytes");
  }
  const speech::SpeechRequest request{.text = text, .slow = slow, .voice = "en-us"};
  speech::SynthesizedSpeech made;
  std::string message;
  switch (synthesizer()(&request, &made, &message)) {
    case speech::speechMade: return made;
    case speech::speechRefused:
      throw Refusal(400, "Không đọc được câu này.", "speech refused: " + message);
    default: throw Refusal(500, cannotSpeak, "speech failed: " + message, true);
  }
}

std::string speechAddress(bool audio, std::string_view text, bool slow) {
  return std::string(audio ? "/api/speech/audio" : "/api/speech") +
         "?text=" + lc::percentEncodeQueryValue(text) + "&slow=" + (slow ? "1" : "0");
}

// thread_ is the last member declared, so the mutex, queue and flag exist before the lambda uses
// them. An exception leaving job() would end the process, so done must not throw on this thread.
SpeechMaker::SpeechMaker(Make make)
    : make_(make ? std::move(make) : Make(&quivo::app::make)), thread_([this] {
        std::unique_lock lock(mutex_);
        while (true) {
          wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
          if (stopping_) return;
          const std::function<void()> job = std::move(jobs_.front());
          jobs_.pop_front();
          // cached() and keep() lock mutex_ themselves and it is not recursive, so the job must
          // run with it released.
          lock.unlock();
          job();
          lock.lock();
        }
      }) {}

SpeechMaker::~SpeechMaker() { stop(); }

void SpeechMaker::stop() {
  // Declared outside the lock's block so that the dropped jobs, with the callbacks they own, are
  // destroyed after mutex_ is released.
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  // Waits for the job in progress, whose done is still called. joinable() lets the destructor call
  // stop() again after an explicit one. done must not call stop() on the speech thread: a thread
  // that joins itself gets an exception.
  if (thread_.joinable()) thread_.join();
}

void SpeechMaker::speak(std::string text, bool slow, Done done) {
  if (text.size() > maximumSpokenTextBytes) {
    try {
      (void)synthesizeSpeech(text, slow);  // refuses, with the reason
    } catch (...) {
      return done(nullptr, std::current_exception());
    }
  }
  std::string key = cacheKey(text, slow);
  if (auto sentence = cached(key)) return done(std::move(sentence), nullptr);
  {
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    if (jobs_.size() >= speechQueueLength) {
      // Released first because done may call speak() again, which takes the same mutex.
      lock.unlock();
      return done(nullptr, std::make_exception_ptr(Refusal(503, "Máy đang bận đọc; hãy thử lại.",
                                                           "too many sentences waiting", true)));
    }
    jobs_.push_back(
        [this, text = std::move(text), slow, key = std::move(key), done = std::move(done)] {
          // Asked twice while waiting: made once.
          if (auto sentence = cached(key)) return done(std::move(sentence), nullptr);
          std::shared_ptr<const SpokenSentence> sentence;
          try {
            sentence = make_(text, slow);
          } catch (...) {
            return done(nullptr, std::current_exception());
          }
          keep(key, sentence);
          done(std::move(sentence), nullptr);
        });
  }
  wake_.notify_one();
}

std::shared_ptr<const SpokenSentence> SpeechMaker::cached(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto found = cache_.find(key);
  if (found == cache_.end()) return nullptr;
  // splice moves the node without invalidating the iterator stored in cache_, so the entry needs
  // no update.
  order_.splice(order_.begin(), order_, found->second.second);
  return found->second.first;
}

void SpeechMaker::keep(const std::string& key, std::shared_ptr<const SpokenSentence> sentence) {
  const std::lock_guard lock(mutex_);
  if (cache_.contains(key)) return;
  const std::size_t size = sentence->wav.size() + sentence->json.size() + key.size();
  // A sentence bigger than the whole cache is still delivered, just not kept; without this test
  // the loop would empty the cache for nothing.
  if (size > speechCacheBytes) return;
  while (!order_.empty() &&
         (cache_.size() >= speechCacheEntries || bytes_ + size > speechCacheBytes)) {
    const auto oldest = cache_.find(order_.back());
    // Subtracted before erase destroys the strings measured here. The sum must mirror size above,
    // or bytes_ drifts from what is held.
    bytes_ -=
        oldest->second.first->wav.size() + oldest->second.first->json.size() + oldest->first.size();
    cache_.erase(oldest);
    order_.pop_back();
  }
  order_.push_front(key);
  cache_.emplace(key, std::make_pair(std::move(sentence), order_.begin()));
  bytes_ += size;
}

}  // namespace quivo::app
