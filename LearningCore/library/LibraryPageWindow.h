// How many results a library list shows: one page at first, one more page
// per advance, never past the total. A token read before deciding to advance
// makes stale or repeated requests harmless: an advance only counts when its
// token still matches, and every advance or reset moves the token on. A plain
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "LearningCore/foundation/Uuid.h"

namespace lc {

class LibraryPageWindow {
 public:
  struct Token {
    Uuid generation;
    std::int64_t count = 0;
    bool operator==(const Token&) const = default;
  };

  // Page sizes below 1 become 1; count starts at one page.
  explicit LibraryPageWindow(std::int64_t pageSize);

  [[nodiscard]] std::int64_t pageSize() const { return pageSize_; }
  [[nodiscard]] std::int64_t count() const { return count_; }
  [[nodiscard]] Token token() const { return {generation_, count_}; }

  // Back to one page under a new generation; earlier tokens stop matching.
  void reset();

  // Grows count by at most one page, up to `total`, when `after` is the
  // current token; otherwise, or when count already reaches total, nothing.
  // Never lowers count.
  void advance(std::int64_t total, const Token& after);

 private:
  std::int64_t pageSize_;
  std::int64_t count_;
  Uuid generation_;
};

}  // namespace lc

template <>
struct std::hash<lc::LibraryPageWindow::Token> {
  std::size_t operator()(const lc::LibraryPageWindow::Token& token) const noexcept;
};
