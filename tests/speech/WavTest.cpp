// Reading WAV files of every PCM layout, and resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "Speech/Wav.h"

namespace quivo::speech {
namespace {

void appendLE(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 440 Hz tone, `seconds` long, in the given layout; `extensible` writes
// the format as WAVE_FORMAT_EXTENSIBLE and puts a LIST chunk before it.
std::string tone(int rate, int channels, int bits, int tag, double seconds,
                 bool extensible = false) {
  std::string body;
  const int frames = static_cast<int>(rate * seconds);
  for (int n = 0; n < frames; ++n) {
    // Half of full scale, which is where the expected peak of 16384 comes from.
    const double value = 0.5 * std::sin(2 * std::numbers::pi * 440 * n / rate);
    for (int c = 0; c < channels; ++c) {
      if (tag == 3) {
        const float f = static_cast<float>(value);
        std::uint32_t raw = 0;
        std::memcpy(&raw, &f, 4);
        appendLE(body, raw, 4);
      } else if (bits == 8) {
        body.push_back(static_cast<char>(std::lround(value * 127) + 128));
      } else {
        // The largest positive value at this depth: 32767 for 16 bits, 8388607 for 24. A double
        // holds the 32-bit one exactly, which a float could not.
        const double scale = std::ldexp(1.0, bits - 1) - 1;
        appendLE(body,
                 static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * scale))),
                 bits / 8);
      }
    }
  }
  std::string fmt;
  // In the extensible form this field only announces the extension, and the real tag follows
  // further down.
  appendLE(fmt, extensible ? 0xFFFE : static_cast<std::uint32_t>(tag), 2);
  appendLE(fmt, static_cast<std::uint32_t>(channels), 2);
  appendLE(fmt, static_cast<std::uint32_t>(rate), 4);
  appendLE(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
  appendLE(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
  appendLE(fmt, static_cast<std::uint32_t>(bits), 2);
  if (extensible) {
    // The extension's length: 2 bytes of valid bits, 4 of channel mask and a 16-byte format
    // identifier.
    appendLE(fmt, 22, 2);
    appendLE(fmt, static_cast<std::uint32_t>(bits), 2);
    appendLE(fmt, 0, 4);
    appendLE(fmt, static_cast<std::uint32_t>(tag), 2);
    // The tag above is the first 2 bytes of the identifier and these are the other 14. The length
    // is given because the text contains zero bytes, at which a plain C string would end.
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string chunks;
  // The size field says 3 but the chunk takes 4 bytes, so a reader that skips only 3 would look
  // for the format chunk one byte too early.
  if (extensible)
    chunks += std::string(
        "LIST\x03\x00\x00\x00"
        "abc\x00",
        12);  // odd size, padded
  chunks += "fmt ";
  appendLE(chunks, static_cast<std::uint32_t>(fmt.size()), 4);
  chunks += fmt + "data";
  appendLE(chunks, static_cast<std::uint32_t>(body.size()), 4);
  chunks += body;
  std::string out = "RIFF";
  // Counts "WAVE" and the chunks, but not "RIFF" or this field itself.
  appendLE(out, static_cast<std::uint32_t>(4 + chunks.size()), 4);
  return out + "WAVE" + chunks;
}

// The tone's frequency measured by zero crossings, and its peak.
std::pair<double, int> measure(const MonoAudio& audio) {
  int crossings = 0, peak = 0;
  for (std::size_t i = 1; i < audio.samples.size(); ++i) {
    // Zero counts as positive, so a sample of exactly 0 cannot make one crossing count twice.
    if ((audio.samples[i - 1] < 0) != (audio.samples[i] < 0)) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(audio.samples[i])));
  }
  // A cycle crosses zero twice, so about 880 crossings in one second mean 440 Hz. The audio must
  // not be empty, as its length is the divisor.
  return {crossings / 2.0 / audio.seconds(), peak};
}

TEST(WavTest, EveryPcmLayoutBecomesMono16kHz) {
  struct Layout {
    int rate, channels, bits, tag;
    bool extensible;
  };
  for (const Layout& l :
       {Layout{16000, 1, 16, 1, false}, Layout{22050, 1, 16, 1, false},
        Layout{44100, 2, 16, 1, false}, Layout{8000, 1, 8, 1, false}, Layout{48000, 2, 24, 1, true},
        Layout{48000, 6, 32, 3, true}, Layout{96000, 1, 32, 1, false}}) {
    SCOPED_TRACE(std::to_string(l.rate) + " Hz, " + std::to_string(l.channels) + " ch, " +
                 std::to_string(l.bits) + " bits, tag " + std::to_string(l.tag));
    const MonoAudio audio =
        decodeWav(tone(l.rate, l.channels, l.bits, l.tag, 1.0, l.extensible), 16000, 10);
    EXPECT_EQ(audio.sampleRate, 16000);
    EXPECT_NEAR(audio.seconds(), 1.0, 0.01);
    const auto [frequency, peak] = measure(audio);
    EXPECT_NEAR(frequency, 440, 5);
    // All channels carry the same tone, so mixing them down has to keep the level; adding six of
    // them without dividing would fail here.
    EXPECT_NEAR(peak, 16384, 1200);
  }
}

TEST(WavTest, WrittenFilesReadBack) {
  MonoAudio audio{.sampleRate = 22050, .samples = {0, 1, -1, 32767, -32768, 1234}};
  const std::string wav = encodeWav(audio);
  EXPECT_EQ(wav.size(), 44u + 12u);
  // Decoding at the file's own rate must give back every sample exactly, including both 16-bit
  // extremes.
  EXPECT_EQ(decodeWav(wav, 22050, 1).samples, audio.samples);
}

TEST(WavTest, UnusableFilesAreRefusedWithAReason) {
  const std::string good = tone(16000, 1, 16, 1, 0.1);
  // The cut at 40 bytes falls right after the "data" name, before its size. Dropping 2 bytes loses
  // a single sample. The last row has 2.5 seconds against the limit of 2 passed below.
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty"},
      {"RIFF", "not a WAV"},
      {good.substr(0, 40), "no audio data"},
      {good.substr(0, good.size() - 2), "truncated"},
      {tone(16000, 1, 16, 2, 0.1), "not PCM"},
      {tone(16000, 1, 12, 1, 0.1), "not PCM"},
      {tone(2000, 1, 16, 1, 0.1), "not usable"},
      {tone(8000, 1, 8, 1, 2.5), "at most 2"},
  };
  for (const auto& [bytes, says] : cases) {
    try {
      (void)decodeWav(bytes, 16000, 2);
      // Reached only if decoding returned, which would otherwise let the row pass unnoticed.
      ADD_FAILURE() << "accepted: " << says;
    } catch (const AudioError& error) {
      EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quivo::speech
