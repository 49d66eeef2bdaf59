/*
 * Walks a WAV's chunks to prove its format and measure its sound, and derives the paths where
 * recordings are kept. Each check throws on the first mismatch, so a returned length means that a
 * fmt chunk passed before the data chunk was measured. The path functions only compute names and
 * create nothing on disk.
 */
#include "app/Recording.h"

#include <cstdint>
#include <cstring>

#include "LearningCore/foundation/Uuid.h"
#include "app/RequestRules.h"

namespace quivo::app {
namespace {

// Reads the highest byte first, so 80 3E 00 00 gives 0x3E80, or 16000. The cast to unsigned char
// stops a byte of 0x80 or more from being sign-extended over the others. The caller makes sure
// that four bytes are there.
std::uint32_t little32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::uint16_t little16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

[[noreturn]] void notWav(const std::string& detail) {
  throw RecordingRefused(400, "Bản ghi âm không đúng định dạng (cần WAV 16 kHz, một kênh, 16 bit).",
                         "recording refused: " + detail);
}

}  // namespace

double checkRecording(std::string_view wav, double minSeconds, double maxSeconds) {
  if (wav.size() > maximumRecordingBytes) {
    throw RecordingRefused(413, "Bản ghi âm quá lớn.", "recording refused: too many bytes");
  }
  // 44 bytes is the smallest file that can pass: 12 for RIFF and WAVE, 24 for the fmt chunk and 8
  // for the data header.
  if (wav.size() < 44 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") {
    notWav("not a RIFF WAVE file");
  }
  bool haveFormat = false;
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::string_view id = wav.substr(at, 4);
    const std::uint32_t size = little32(wav, at + 4);
    const std::size_t body = at + 8;
    // The loop condition gives body <= wav.size(), so this difference cannot wrap below zero.
    if (size > wav.size() - body) notWav("chunk " + std::string(id) + " runs past the end");
    if (id == "fmt ") {
      if (size < 16) notWav("short fmt chunk");
      const std::uint16_t format = little16(wav, body);
      const std::uint16_t channels = little16(wav, body + 2);
      const std::uint32_t rate = little32(wav, body + 4);
      const std::uint32_t byteRate = little32(wav, body + 8);
      const std::uint16_t blockAlign = little16(wav, body + 12);
      const std::uint16_t bits = little16(wav, body + 14);
      if (format != 1 || channels != 1 || rate != recordingSampleRate || bits != 16 ||
          blockAlign != 2 || byteRate != recordingBytesPerSecond) {
        notWav("format " + std::to_string(format) + ", " + std::to_string(channels) +
               " channel(s), " + std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits");
      }
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) notWav("data before fmt");
      if (size % 2 != 0) notWav("odd data length");
      // 48000 bytes at 32000 a second give 1.5 s. A length equal to either bound is accepted.
      const double seconds = static_cast<double>(size) / recordingBytesPerSecond;
      if (seconds > maxSeconds) {
        throw RecordingRefused(413, "Bản ghi âm dài hơn mức cho phép.",
                               "recording refused: " + std::to_string(seconds) + " s, more than " +
                                   std::to_string(maxSeconds) + " s");
      }
      if (seconds < minSeconds) {
        throw RecordingRefused(400, "Bản ghi âm quá ngắn.",
                               "recording refused: " + std::to_string(seconds) + " s, less than " +
                                   std::to_string(minSeconds) + " s");
      }
      return seconds;
    }
    // Chunks are padded to an even length: one of 5 bytes starting at 12 puts the next at 26.
    // Chunks of other kinds are skipped this way.
    at = body + size + (size % 2);
  }
  notWav("no data chunk");
}

std::filesystem::path recordingsFolder(const std::filesystem::path& stateFile) {
  return stateFile.parent_path() / "recordings";
}

std::optional<std::filesystem::path> recordingFile(const std::filesystem::path& folder,
                                                   std::string_view attemptID) {
  const auto id = lc::Uuid::parse(attemptID);
  // The id must equal its own canonical form, so an attempt has one spelling and one file name.
  if (!id || id->string() != attemptID) return std::nullopt;
  return folder / (std::string(attemptID) + ".wav");
}

}  // namespace quivo::app
