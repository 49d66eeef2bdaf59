/*
 * Reads and writes WAV audio and changes its sample rate. decodeWav walks the chunks, checks the
 * format, mixes the channels down to mono floating point, resamples and only then rounds to 16
 * bits, so rounding happens once. encodeWav writes the matching mono 16-bit form, and resample
 * converts audio already in memory through the same filter and rounding.
 */
#include "Speech/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <sstream>

namespace quivo::speech {
namespace {

constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xFFFE;

// Starts at the highest byte, so each step shifts the earlier ones up. The caller makes sure
// `width` bytes (at most 4) exist at `at`.
std::uint32_t readLE(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

void appendLE(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The fields of the format chunk that decoding needs. decodeWav checks their values before
// sampleAt relies on them.
struct Format {
  int tag = 0;
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  int bits = 0;
};

// One sample of a frame as a float in -1...1.
float sampleAt(std::string_view data, std::size_t at, const Format& format) {
  switch (format.bits) {
    // 8-bit WAV samples are unsigned with silence at 128; the wider integer formats are signed.
    case 8: return (static_cast<float>(static_cast<unsigned char>(data[at])) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<std::int16_t>(readLE(data, at, 2))) / 32768.0f;
    case 24: {
      // Shifting up and back down copies the sign bit of the 24-bit value into the top byte:
      // 0xFFFFFF becomes -1, not 16777215.
      std::int32_t value = static_cast<std::int32_t>(readLE(data, at, 3) << 8) >> 8;
      return static_cast<float>(value) / 8388608.0f;
    }
    default: {
      const std::uint32_t raw = readLE(data, at, 4);
      if (format.tag == formatFloat) {
        float value = 0;
        std::memcpy(&value, &raw, sizeof value);
        // Float files can hold NaN or infinity, which would spread through the channel mix and the
        // filter; they become silence.
        return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
      }
      return static_cast<float>(static_cast<std::int32_t>(raw)) / 2147483648.0f;
    }
  }
}

// The upper limit is one step below 1 because 1.0 * 32768 does not fit in 16 bits: 1.0 gives
// 32767, -1.0 gives -32768.
std::int16_t toSample(double value) {
  return static_cast<std::int16_t>(
      std::lround(std::clamp(value, -1.0, 32767.0 / 32768.0) * 32768.0));
}

// Windowed sinc interpolation: each output sample is a weighted sum of the input samples around
// its moment in time. Input beyond either end counts as silence.
std::vector<double> resampleFloats(const std::vector<double>& in, int fromRate, int toRate) {
  if (fromRate == toRate || in.empty()) return in;
  const double ratio = static_cast<double>(toRate) / fromRate;
  // The cutoff, relative to the input's Nyquist frequency, follows the lower of the two rates so
  // that downsampling does not alias. From 48000 to 16000 it is about 0.317, and halfWidth grows
  // to 38 to keep the filter as sharp.
  const double cutoff = std::min(1.0, ratio) * 0.95;
  const int halfWidth = static_cast<int>(std::ceil(12.0 / cutoff));
  const auto outCount =
      static_cast<std::size_t>(std::floor(static_cast<double>(in.size()) * ratio));
  std::vector<double> out(outCount);
  const auto last = static_cast<std::int64_t>(in.size()) - 1;
  for (std::size_t n = 0; n < outCount; ++n) {
    // Worked out from n each time rather than added up, so no error builds up over a long
    // recording.
    const double t = static_cast<double>(n) / ratio;
    const auto centre = static_cast<std::int64_t>(std::floor(t));
    double sum = 0;
    for (std::int64_t k = std::max<std::int64_t>(0, centre - halfWidth + 1);
         k <= std::min(last, centre + halfWidth); ++k) {
      const double x = t - static_cast<double>(k);
      const double arg = std::numbers::pi * cutoff * x;
      // At x = 0 the quotient would be 0 / 0; its limit is 1.
      const double sinc = arg == 0 ? 1.0 : std::sin(arg) / arg;
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / halfWidth);
      sum += in[static_cast<std::size_t>(k)] * cutoff * sinc * window;
    }
    out[n] = sum;
  }
  return out;
}

std::string seconds(double value) {
  std::ostringstream text;
  // Precision counts significant digits: 7.26 prints as 7.3 and 61.237 as 61.24. With two digits,
  // 123 would come out as 1.2e+02.
  text.precision(value < 10 ? 2 : 4);
  text << value;
  return text.str();
}

}  // namespace

std::string encodeWav(const MonoAudio& audio) {
  const auto dataBytes = static_cast<std::uint32_t>(audio.samples.size() * 2);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8-byte header: the 44 header bytes less 8 are 36.
  appendLE(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  appendLE(out, 16, 4);
  appendLE(out, formatPcm, 2);
  appendLE(out, 1, 2);
  appendLE(out, static_cast<std::uint32_t>(audio.sampleRate), 4);
  // Bytes per second, then bytes per frame: one channel of two bytes, so a rate of 22050 gives
  // 44100 and 2.
  appendLE(out, static_cast<std::uint32_t>(audio.sampleRate) * 2, 4);
  appendLE(out, 2, 2);
  appendLE(out, 16, 2);
  out += "data";
  appendLE(out, dataBytes, 4);
  for (const std::int16_t sample : audio.samples)
    appendLE(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

MonoAudio decodeWav(std::string_view bytes, int sampleRate, double maxSeconds) {
  if (bytes.empty()) throw AudioError("the recording is empty");
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    throw AudioError("the recording is not a WAV file");
  }
  std::optional<Format> format;
  std::string_view data;
  bool haveData = false;
  std::size_t at = 12;
  // Stops at the first data chunk or when no full chunk header is left. Chunks of other kinds are
  // skipped by their size.
  while (!haveData) {
    if (at + 8 > bytes.size()) break;
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = readLE(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + size > bytes.size())
        throw AudioError("the WAV format chunk is truncated");
      Format f{.tag = static_cast<int>(readLE(bytes, body, 2)),
               .channels = static_cast<int>(readLE(bytes, body + 2, 2)),
               .sampleRate = static_cast<int>(readLE(bytes, body + 4, 4)),
               .blockAlign = static_cast<int>(readLE(bytes, body + 12, 2)),
               .bits = static_cast<int>(readLE(bytes, body + 14, 2))};
      if (f.tag == formatExtensible) {
        if (size < 40) throw AudioError("the WAV format chunk is truncated");
        // The extensible form keeps the real format tag in the first two bytes of its subformat
        // field, 24 bytes into the chunk.
        f.tag = static_cast<int>(readLE(bytes, body + 24, 2));
      }
      format = f;
    } else if (id == "data") {
      if (!format) throw AudioError("the WAV file has no format chunk before its audio");
      if (body + size > bytes.size()) throw AudioError("the WAV file is truncated");
      data = bytes.substr(body, size);
      haveData = true;
    }
    // Chunks are padded to an even length, and the padding is not in `size`: a 5-byte chunk takes
    // 6.
    at = body + size + (size & 1);
  }
  if (!format) throw AudioError("the WAV file has no format chunk");
  if (!haveData) throw AudioError("the WAV file has no audio data");
  const Format& f = *format;
  const bool pcm =
      f.tag == formatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool floats = f.tag == formatFloat && f.bits == 32;
  if (!pcm && !floats) {
    throw AudioError("the WAV file is not PCM (format " + std::to_string(f.tag) + ", " +
                     std::to_string(f.bits) + " bits); record it as PCM WAV");
  }
  // blockAlign must equal the packed frame size, since the loop below finds each channel by that
  // layout. A rate too large for an int turns negative and fails the lower limit.
  if (f.channels < 1 || f.channels > 16 || f.sampleRate < 4000 || f.sampleRate > 384000 ||
      f.blockAlign != f.channels * f.bits / 8) {
    throw AudioError("the WAV format is not usable (" + std::to_string(f.channels) +
                     " channels at " + std::to_string(f.sampleRate) + " Hz)");
  }
  // Rounds down, so an incomplete frame at the end is ignored.
  const std::size_t frames = data.size() / static_cast<std::size_t>(f.blockAlign);
  if (frames == 0) throw AudioError("the recording holds no audio");
  // The length is checked before the sample buffers are allocated, so an overlong recording is
  // refused cheaply.
  const double duration = static_cast<double>(frames) / f.sampleRate;
  if (duration > maxSeconds) {
    throw AudioError("the recording lasts " + seconds(duration) + " s; at most " +
                     seconds(maxSeconds) + " s are accepted");
  }
  std::vector<double> mono(frames);
  const std::size_t width = static_cast<std::size_t>(f.bits / 8);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    double sum = 0;
    const std::size_t start = frame * static_cast<std::size_t>(f.blockAlign);
    for (int channel = 0; channel < f.channels; ++channel) {
      sum += sampleAt(data, start + static_cast<std::size_t>(channel) * width, f);
    }
    // The mean, not the sum, keeps the mix within -1...1.
    mono[frame] = sum / f.channels;
  }
  const std::vector<double> converted = resampleFloats(mono, f.sampleRate, sampleRate);
  MonoAudio audio{.sampleRate = sampleRate};
  audio.samples.reserve(converted.size());
  for (const double value : converted) audio.samples.push_back(toSample(value));
  return audio;
}

// Both rates must be positive, as the conversion divides by them. With equal rates the samples
// come back unchanged, since scaling by 32768 both ways is exact.
MonoAudio resample(const MonoAudio& audio, int sampleRate) {
  std::vector<double> in;
  in.reserve(audio.samples.size());
  for (const std::int16_t sample : audio.samples) in.push_back(sample / 32768.0);
  MonoAudio out{.sampleRate = sampleRate};
  for (const double value : resampleFloats(in, audio.sampleRate, sampleRate)) {
    out.samples.push_back(toSample(value));
  }
  return out;
}

}  // namespace quivo::speech
