// Speaking recordings as the app takes them from the page and keeps them:
// 16 kHz mono 16-bit PCM WAV files, checked from their header before
// anything is stored, each kept as "{attempt id}.wav" (mode 0600) in the
// "recordings" folder beside the learner state. Names on disk come only from
// attempt ids the app made, never from a request.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quivo::app {

inline constexpr int recordingSampleRate = 16000;
inline constexpr int recordingBytesPerSecond = recordingSampleRate * 2;
// Shorter recordings hold no answer worth keeping.
inline constexpr double minimumRecordingSeconds = 0.5;
// A sentence (shadowing or reading aloud) is said within this.
inline constexpr double maximumSentenceSeconds = 30.0;
// What a recording may run over its bound: the page stops on a timer.
inline constexpr double recordingGraceSeconds = 1.5;

// A recording the app does not take: the HTTP status, a Vietnamese sentence
// for the learner (what()) and the English detail.
class RecordingRefused : public std::runtime_error {
 public:
  RecordingRefused(unsigned status, const std::string& message, std::string detail)
      : std::runtime_error(message), status_(status), detail_(std::move(detail)) {}
  [[nodiscard]] unsigned status() const { return status_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }

 private:
  unsigned status_;
  std::string detail_;
};

// Checks that `wav` is a complete 16 kHz mono 16-bit PCM WAV file whose
// sound lasts from minSeconds to maxSeconds; returns its length in seconds.
// Throws RecordingRefused (400 not such a file, 413 too long or too large).
[[nodiscard]] double checkRecording(std::string_view wav, double minSeconds, double maxSeconds);

// The folder of recordings beside `stateFile`.
[[nodiscard]] std::filesystem::path recordingsFolder(const std::filesystem::path& stateFile);

// The file of attempt `attemptID` in `folder`; the id must be one the app
// made (an upper-case UUID), otherwise nothing.
[[nodiscard]] std::optional<std::filesystem::path> recordingFile(
    const std::filesystem::path& folder, std::string_view attemptID);

}  // namespace quivo::app
