#include "LearningCore/study/StateRepository.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/study/detail/AppStateInPlace.h"
#include "LearningCore/study/detail/AppStateJson.h"

namespace lc {
namespace fs = std::filesystem;

namespace {

// The lock file of `stateFile`, its directory created when missing.
fs::path lockFileIn(const fs::path& stateFile) {
  fs::path lockFile = StateLock::lockFileOf(stateFile);
  const fs::path directory = lockFile.parent_path();
  if (!directory.empty()) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) throw fs::filesystem_error("cannot create directory", directory, error);
  }
  return lockFile;
}

// Refuses a decoded state that breaks a rule of the document.
void checkLoaded(const AppState& state) {
  if (state.schemaVersion != AppState::currentSchemaVersion) {
    throw LearningError(LearningError::unsupportedVersion,
                        "schemaVersion: " + std::to_string(state.schemaVersion) +
                            " is not supported (this version reads " +
                            std::to_string(AppState::currentSchemaVersion) + ")");
  }
  if (std::ranges::find(allowedDailyGoals, state.settings.dailyGoal) == allowedDailyGoals.end()) {
    throw LearningError(
        LearningError::invalidState,
        "settings.dailyGoal: " + std::to_string(state.settings.dailyGoal) + " is not 5, 10 or 15");
  }
  if (state.session &&
      (state.session->cursor < 0 || state.session->cursor > state.session->wordCount())) {
    throw LearningError(LearningError::invalidState,
                        "session.cursor: " + std::to_string(state.session->cursor) +
                            " is outside 0 to " + std::to_string(state.session->wordIDs.size()) +
                            " (the number of wordIDs)");
  }
  for (std::size_t index = 0; index < state.attempts.size(); ++index) {
    const SpeakingAttempt& attempt = state.attempts[index];
    if (attempt.result && !attempt.result->hasValidScores()) {
      throw LearningError(LearningError::invalidState,
                          "attempts[" + std::to_string(index) +
                              "].result: scores must be finite and within 0 to 100");
    }
  }
}

}  // namespace

StateLock::StateLock(const fs::path& stateFile)
    : StateLock(stateFile, FileLock(lockFileIn(stateFile))) {}

std::optional<StateLock> StateLock::tryLock(const fs::path& stateFile,
                                            std::chrono::milliseconds timeout) {
  std::optional<FileLock> lock = FileLock::tryLock(lockFileIn(stateFile), timeout);
  if (!lock) return std::nullopt;
  return StateLock(stateFile, std::move(*lock));
}

fs::path StateLock::lockFileOf(const fs::path& stateFile) {
  fs::path lockFile = stateFile;
  lockFile += ".lock";
  return lockFile;
}

AppState StateRepository::load() const {
  std::error_code error;
  const bool exists = fs::exists(url_, error);
  // An unanswerable existence test is not "no file": let the read report it.
  if (!exists && !error) return AppState{};

  // The file goes to this thread's document buffer, with the padding the
  // in-place reading needs after it; a document that reading declines is
  // read as declared, which names its problem. Checked while the bytes are
  // at hand, so that a refusal names the file and the place of the value at
  // fault.
  json::DocumentBuffer buffer;
  readFile(url_, buffer.get());
  const std::size_t padding = buffer.get().padding();
  return decodeDocument(url_, buffer.bytes(), [&](std::string_view text) {
    std::optional<AppState> read = detail::readAppStateInPlace(text, padding);
    AppState state = read ? std::move(*read) : json::decode<AppState>(text);
    checkLoaded(state);
    return state;
  });
}

void StateRepository::save(const AppState& state, const StateLock& held) const {
  if (!held.held() || held.stateFile() != url_) {
    throw std::invalid_argument("saving " + url_.string() + " needs its own lock, not " +
                                (held.held() ? "the lock of " + held.stateFile().string()
                                             : std::string("a released lock")));
  }
  // One encoding buffer per thread: a state of megabytes is written without
  // growing (and faulting in) a fresh string every time.
  thread_local std::string bytes;
  json::encodeInto(bytes, state);
  writeFileAtomically(url_, bytes);
}

}  // namespace lc
