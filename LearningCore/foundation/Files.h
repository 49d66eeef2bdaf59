// Whole-file reads and durable atomic replacement. Failures of the file
// system throw std::filesystem::filesystem_error carrying the path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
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

// A reusable buffer for whole-file reads: it keeps `padding` readable bytes
// past the content (for parsers that read ahead), grows only, and is never
// zero-filled, so reading a file into it costs the read alone.
class ReadBuffer {
 public:
  explicit ReadBuffer(std::size_t padding) : padding_(padding) {}

  [[nodiscard]] std::string_view bytes() const { return {data_.get(), size_}; }
  [[nodiscard]] std::size_t padding() const { return padding_; }
  // Whether `view` lies within this buffer's content, so that `padding`
  // readable bytes follow its end.
  [[nodiscard]] bool holds(std::string_view view) const {
    return data_ && view.data() >= data_.get() && view.data() + view.size() <= data_.get() + size_;
  }

  // Room for `size` bytes plus the padding, keeping the content.
  char* reserve(std::size_t size);
  void setSize(std::size_t size) { size_ = size; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t padding_;
};

// readFile into `buffer`, replacing its content.
void readFile(const std::filesystem::path& path, ReadBuffer& buffer);

// readFileBounded into `buffer`: false, with the content left empty, when the
// file is longer than `maxBytes`.
[[nodiscard]] bool readFileBounded(const std::filesystem::path& path, std::size_t maxBytes,
                                   ReadBuffer& buffer);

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
