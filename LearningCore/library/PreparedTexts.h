// The search texts of a list of rows, kept in one contiguous buffer so that a
// search is one forward memmem walk over it instead of one allocation or call
// per row. Texts are prepared (folded) by the index that owns them; this type
// only stores and scans bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lc {

class PreparedTexts {
 public:
  void reserve(std::size_t rows, std::size_t bytes) {
    ends_.reserve(rows);
    buffer_.reserve(bytes);
  }

  // Appends the next row's text.
  void append(std::string_view text) {
    buffer_ += text;
    ends_.push_back(buffer_.size());
  }

  [[nodiscard]] std::size_t size() const { return ends_.size(); }

  [[nodiscard]] std::string_view text(std::size_t row) const {
    const std::size_t start = row == 0 ? 0 : ends_[row - 1];
    return std::string_view(buffer_).substr(start, ends_[row] - start);
  }

  // Calls visit(row) for every row whose text contains `needle`, in row
  // order; for every row when the needle is empty.
  template <class Visit>
  void forEachContaining(std::string_view needle, Visit&& visit) const {
    const std::size_t rows = ends_.size();
    if (needle.empty()) {
      for (std::size_t row = 0; row < rows; ++row) visit(row);
      return;
    }
    const char* const base = buffer_.data();
    std::size_t position = 0;
    std::size_t row = 0;
    while (row < rows) {
      const void* found =
          ::memmem(base + position, buffer_.size() - position, needle.data(), needle.size());
      if (found == nullptr) return;
      const auto start = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      while (ends_[row] <= start) ++row;
      // A hit that runs past the end of its row joins two texts; any later hit
      // starting in the same row would run past it too, so either way the
      // walk goes on at the next row.
      if (start + needle.size() <= ends_[row]) visit(row);
      position = ends_[row];
      ++row;
    }
  }

 private:
  std::string buffer_;
  std::vector<std::size_t> ends_;  // ends_[i]: one past the last byte of row i
};

}  // namespace lc
