#include "LearningCore/study/StateRepository.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/LearningError.h"

namespace lc {
namespace fs = std::filesystem;

StateLock::StateLock(const fs::path& stateFile) {
  const fs::path lockFile = lockFileOf(stateFile);
  const fs::path directory = lockFile.parent_path();
  if (!directory.empty()) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) throw fs::filesystem_error("cannot create directory", directory, error);
  }
  fd_.reset(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd_.valid()) {
    throw fs::filesystem_error("cannot open lock file", lockFile,
                               std::error_code(errno, std::generic_category()));
  }
  int result;
  do {
    result = ::flock(fd_.get(), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    fd_.reset();
    throw fs::filesystem_error("cannot lock file", lockFile,
                               std::error_code(error, std::generic_category()));
  }
}

StateLock::~StateLock() {
  // Closing would drop the lock too; unlocking first says so explicitly.
  if (fd_.valid()) ::flock(fd_.get(), LOCK_UN);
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

  AppState state =
      loadDocument(url_, [](std::string_view text) { return json::decode<AppState>(text); });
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
      (state.session->cursor < 0 ||
       state.session->cursor > static_cast<std::int64_t>(state.session->wordIDs.size()))) {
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
  return state;
}

void StateRepository::save(const AppState& state) const {
  // One encoding buffer per thread: a state of megabytes is written without
  // growing (and faulting in) a fresh string every time.
  thread_local std::string bytes;
  json::encodeInto(bytes, state);
  writeFileAtomically(url_, bytes);
}

}  // namespace lc
