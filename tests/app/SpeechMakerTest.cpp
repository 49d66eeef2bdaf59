// The app's machine speech, with sentences made by a stand-in that the test
// holds up at will: at most 32 sentences wait (the next is refused with 503
// at once), a sentence asked again comes from the cache, and the cache keeps
// the 64 most recently used sentences within 16 MB.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/ScopeExit.h"
#include "app/LearnerApp.h"
#include "app/MachineSpeech.h"

namespace quivo::app {
namespace {

// Makes a sentence of `bytes` WAV bytes per text (1 by default), counting the
// sentences made; while held, it waits before making any.
class Maker {
 public:
  SpeechMaker::Make make() {
    return [this](const std::string& text, bool) {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      ++made_[text];
      auto sentence = std::make_shared<SpokenSentence>();
      const auto size = bytes_.find(text);
      sentence->wav.assign(size == bytes_.end() ? 1 : size->second, 'w');
      return std::shared_ptr<const SpokenSentence>(std::move(sentence));
    };
  }

  void hold(bool held) {
    const std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  void setSize(const std::string& text, std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    bytes_[text] = bytes;
  }
  // Waits until `count` sentences have been started.
  bool started(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return started_ >= count; });
  }
  int made(const std::string& text) {
    const std::lock_guard lock(mutex_);
    return made_[text];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int started_ = 0;
  std::map<std::string, int> made_;
  std::map<std::string, std::size_t> bytes_;
};

// One call's outcome: the sentence's WAV size, or the refusal's status.
struct Outcome {
  std::optional<std::size_t> wav;
  unsigned status = 0;
};

class Answers {
 public:
  SpeechMaker::Done add(const std::string& text) {
    return [this, text](std::shared_ptr<const SpokenSentence> sentence, std::exception_ptr error) {
      Outcome outcome;
      if (sentence) outcome.wav = sentence->wav.size();
      if (error) {
        try {
          std::rethrow_exception(error);
        } catch (const Refusal& refusal) {
          outcome.status = refusal.status();
        } catch (...) {
          outcome.status = 1;
        }
      }
      const std::lock_guard lock(mutex_);
      outcomes_[text] = outcome;
      changed_.notify_all();
    };
  }
  std::optional<Outcome> of(const std::string& text) {
    const std::lock_guard lock(mutex_);
    const auto found = outcomes_.find(text);
    return found == outcomes_.end() ? std::nullopt : std::optional(found->second);
  }
  bool count(std::size_t wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return outcomes_.size() >= wanted; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Outcome> outcomes_;
};

std::string sentence(int n) { return "Sentence " + std::to_string(n) + "."; }

TEST(SpeechMakerTest, ThirtyTwoSentencesWaitAndTheNextIsRefusedAtOnce) {
  Maker maker;
  Answers answers;
  SpeechMaker speech(maker.make());
  // Released before the speech thread is joined, whatever fails first.
  const lc::ScopeExit release([&] { maker.hold(false); });
  maker.hold(true);
  speech.speak("Being made.", false, answers.add("Being made."));
  ASSERT_TRUE(maker.started(1));
  for (int i = 0; i < static_cast<int>(speechQueueLength); ++i) {
    speech.speak(sentence(i), false, answers.add(sentence(i)));
  }
  EXPECT_FALSE(answers.of(sentence(0))) << "answered while held";
  // The queue is full: refused in the caller, before anything is made.
  speech.speak("One more.", false, answers.add("One more."));
  ASSERT_TRUE(answers.of("One more."));
  EXPECT_EQ(answers.of("One more.")->status, 503u);
  EXPECT_FALSE(answers.of("One more.")->wav);

  maker.hold(false);
  ASSERT_TRUE(answers.count(speechQueueLength + 2));
  for (int i = 0; i < static_cast<int>(speechQueueLength); ++i) {
    ASSERT_TRUE(answers.of(sentence(i))->wav) << i;
    EXPECT_EQ(maker.made(sentence(i)), 1) << i;
  }
  // Room again; and what was made is answered from the cache, in the
  // caller, without being made again.
  speech.speak("One more.", false, answers.add("One more., later"));
  ASSERT_TRUE(answers.count(speechQueueLength + 3));
  EXPECT_TRUE(answers.of("One more., later")->wav);
  maker.hold(true);
  speech.speak(sentence(3), false, answers.add("again"));
  ASSERT_TRUE(answers.of("again"));
  EXPECT_TRUE(answers.of("again")->wav);
  EXPECT_EQ(maker.made(sentence(3)), 1);
  maker.hold(false);
}

// Which of the sentences asked, in order, are still cached at the end (a
// cached one is answered in the caller while the maker is held).
std::vector<bool> keptAfter(const std::vector<std::pair<std::string, std::size_t>>& asked,
                            const std::vector<std::string>& probes) {
  Maker maker;
  Answers answers;
  SpeechMaker speech(maker.make());
  const lc::ScopeExit release([&] { maker.hold(false); });
  for (const auto& [text, bytes] : asked) maker.setSize(text, bytes);
  std::size_t count = 0;
  for (const auto& [text, bytes] : asked) {
    speech.speak(text, false, answers.add(text + "#" + std::to_string(count)));
    EXPECT_TRUE(answers.count(++count));
  }
  maker.hold(true);
  std::vector<bool> kept;
  for (const std::string& probe : probes) {
    speech.speak(probe, false, answers.add("probe " + probe));
    kept.push_back(answers.of("probe " + probe).has_value());
  }
  maker.hold(false);
  return kept;
}

TEST(SpeechMakerTest, TheCacheKeepsTheSixtyFourLastUsedWithinSixteenMegabytes) {
  constexpr std::size_t megabyte = 1024 * 1024;
  const auto small = [](int from, int to) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (int i = from; i < to; ++i) out.emplace_back(sentence(i), 1);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::size_t>> asked;
    std::vector<std::string> probes;  // asked last; only the last probe may be made
    std::vector<bool> kept;
  };
  auto touched = small(0, 64);
  touched.emplace_back(sentence(0), 1);  // used again: now the most recent
  touched.emplace_back(sentence(64), 1);
  const std::vector<Case> cases = {
      {"64 sentences: all kept", small(0, 64), {sentence(0), sentence(63)}, {true, true}},
      {"65: the first one asked goes",
       small(0, 65),
       {sentence(1), sentence(64), sentence(0)},
       {true, true, false}},
      {"65, the first used again: the second goes",
       touched,
       {sentence(0), sentence(64), sentence(1)},
       {true, true, false}},
      {"three of 6 MB: the first goes",
       {{"a", 6 * megabyte}, {"b", 6 * megabyte}, {"c", 6 * megabyte}},
       {"b", "c", "a"},
       {true, true, false}},
      {"two of 8 MB less a little: both kept",
       {{"a", 8 * megabyte - 4096}, {"b", 8 * megabyte - 4096}},
       {"a", "b"},
       {true, true}},
      {"one over 16 MB: never kept, and it evicts nothing",
       {{"a", 1}, {"huge", 16 * megabyte + 1}},
       {"a", "huge"},
       {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keptAfter(c.asked, c.probes), c.kept);
  }
}

}  // namespace
}  // namespace quivo::app
