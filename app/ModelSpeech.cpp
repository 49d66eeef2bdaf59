#include "app/ModelSpeech.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "cli/PluginLoader.h"

namespace quivo::app {

ModelSpeech modelSpeech(const std::string& text, bool slow) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, ModelSpeech> cache;
  constexpr std::size_t maximumCached = 64;
  const std::lock_guard lock(mutex);
  const auto key = std::make_pair(text, slow);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  static const auto synthesize = reinterpret_cast<speech::SpeechSynthesizeFunction>(
      loadPluginSymbol(speech::speechModuleFile, speech::speechSynthesizeSymbol));
  const speech::SpeechRequest request{.text = text, .slow = slow, .voice = "en-us"};
  speech::SynthesizedSpeech made;
  std::string message;
  if (synthesize(&request, &made, &message) != speech::speechMade) {
    throw std::runtime_error("speech: " + message);
  }
  if (cache.size() >= maximumCached) cache.erase(cache.begin());
  return cache.emplace(key, ModelSpeech{std::move(made.wav), std::move(made.words)}).first->second;
}

}  // namespace quivo::app
