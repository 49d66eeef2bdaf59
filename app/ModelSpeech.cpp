/*
 * Returns a copy of the cached speech for a text and speed, or makes it while holding one lock, so
 * callers of this function synthesize one at a time.
 */
#include "app/ModelSpeech.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/MachineSpeech.h"

namespace quivo::app {

ModelSpeech modelSpeech(const std::string& text, bool slow) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, ModelSpeech> cache;
  constexpr std::size_t maximumCached = 64;
  const std::lock_guard lock(mutex);
  const auto key = std::make_pair(text, slow);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  speech::SynthesizedSpeech made = synthesizeSpeech(text, slow);
  // Drops the first entry in key order, not the oldest, to stay within 64.
  if (cache.size() >= maximumCached) cache.erase(cache.begin());
  return cache.emplace(key, ModelSpeech{std::move(made.wav), std::move(made.words)}).first->second;
}

}  // namespace quivo::app
