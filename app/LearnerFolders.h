// The folders beside the learner state that hold the learner's own files,
// "recordings" and "song-audio": private to the learner's account, and
// bounded in how many files and bytes they hold, so that a page (or a
// process with the key) cannot fill the disk through the app.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quivo::app {

// What one folder may hold; a file that would go beyond is refused (507).
struct FolderBound {
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
};
inline constexpr FolderBound recordingsBound{.files = 2000, .bytes = 1024ULL << 20};
inline constexpr FolderBound songAudioBound{.files = 200, .bytes = 2048ULL << 20};

// Creates `folder` (its parent exists) with mode 0700, or sets an existing
// one's mode to 0700. Throws std::system_error, also when it is not a
// folder.
void makePrivateFolder(const std::filesystem::path& folder);

// Whether `folder` has room for one more file of `bytes` within `bound`,
// counting the regular files in it (a missing folder holds none).
[[nodiscard]] bool hasRoomFor(const std::filesystem::path& folder, std::uintmax_t bytes,
                              FolderBound bound);

}  // namespace quivo::app
