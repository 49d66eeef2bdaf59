// PCM WAV audio as the speech modules read and write it: any integer PCM
// (8, 16, 24 or 32 bits) or 32-bit float WAV is read, downmixed to one
// channel and resampled to the rate asked for; what is written is always
// 16-bit mono PCM. Reading is bounded: a recording longer than the caller's
// limit is refused from its header, before any sample is converted.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quivo::speech {

// A recording that is not usable audio: not a WAV, compressed, truncated,
// empty or too long. The message is one English line.
class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MonoAudio {
  int sampleRate = 0;
  std::vector<std::int16_t> samples;

  [[nodiscard]] double seconds() const {
    return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
  }
};

// The bytes of a WAV file holding `audio` as 16-bit mono PCM.
[[nodiscard]] std::string encodeWav(const MonoAudio& audio);

// Reads a PCM WAV file's bytes, downmixes its channels and resamples it to
// `sampleRate`. Throws AudioError for anything else, or when the recording
// lasts longer than `maxSeconds`.
[[nodiscard]] MonoAudio decodeWav(std::string_view bytes, int sampleRate, double maxSeconds);

// `audio` at `sampleRate` (windowed-sinc interpolation, low-passed below the
// lower of the two Nyquist frequencies).
[[nodiscard]] MonoAudio resample(const MonoAudio& audio, int sampleRate);

}  // namespace quivo::speech
