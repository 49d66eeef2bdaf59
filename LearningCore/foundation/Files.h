// Whole-file reads and durable atomic replacement. Failures of the file
// system throw std::filesystem::filesystem_error carrying the path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

// Every read opens without blocking and reads only a regular file: a
// directory (EISDIR), FIFO, socket or device (invalid_argument, "not a regular
// file") is refused at once, also behind a symbolic link. No read takes in
// more than maximumFileBytes (EFBIG); a file growing meanwhile is cut off
// there too.
inline constexpr std::size_t maximumFileBytes = std::size_t{1} << 30;

// Reads the whole regular file.
[[nodiscard]] std::string readFile(const std::filesystem::path& path);

// Reads the whole file, or returns nothing when it does not exist (the file or
// one of its folders is missing). Every other failure is thrown: a file that
// exists but cannot be read is not the same as no file.
[[nodiscard]] std::optional<std::string> readFileIfPresent(const std::filesystem::path& path);

// Reads the file unless it is longer than `maxBytes`, in which case it returns
// nothing without reading it whole (at most maxBytes + 1 bytes are read, so a
// file that grows meanwhile is refused too).
[[nodiscard]] std::optional<std::string> readFileBounded(const std::filesystem::path& path,
                                                         std::size_t maxBytes);

// Replaces `path` with `bytes` so that a reader sees either the old or the new
// file whole, also after a crash: missing parent directories are created, the
// bytes go to a uniquely named temporary in the same directory (O_EXCL,
// O_CLOEXEC, mode 0600), which is fsynced and renamed over the target, and
// the directory is fsynced. On any failure the temporary is removed and the
// old file is left untouched. The writer holds an exclusive flock on its
// temporary until the rename; after replacing the file it removes the
// temporaries of the same file that no writer holds (left by writers that
// were killed), so they never pile up.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The prefix of temporaries that writeFileAtomically leaves only when the
// process dies mid-write: "." + file name + ".tmp-".
[[nodiscard]] std::string temporaryPrefix(const std::filesystem::path& path);

}  // namespace lc
