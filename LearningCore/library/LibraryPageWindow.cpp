/*
 * Grows a result count page by page, with the generation and the count together forming the token
 * that guards each step.
 */
#include "LearningCore/library/LibraryPageWindow.h"

#include <algorithm>
#include <string_view>

namespace lc {

LibraryPageWindow::LibraryPageWindow(std::int64_t pageSize)
    : pageSize_(std::max<std::int64_t>(pageSize, 1)),
      count_(pageSize_),
      generation_(Uuid::random()) {}

void LibraryPageWindow::reset() {
  generation_ = Uuid::random();
  count_ = pageSize_;
}

void LibraryPageWindow::advance(std::int64_t total, const Token& after) {
  if (after != token()) return;
  if (count_ >= total) return;
  // The check above keeps the difference positive. With pages of 20 and a total of 45, count goes
  // 20, 40, 45.
  count_ += std::min(pageSize_, total - count_);
}

}  // namespace lc

// Mixes both fields that equality compares, so equal tokens hash alike.
std::size_t std::hash<lc::LibraryPageWindow::Token>::operator()(
    const lc::LibraryPageWindow::Token& token) const noexcept {
  const std::string_view bytes(reinterpret_cast<const char*>(token.generation.bytes.data()),
                               token.generation.bytes.size());
  const std::size_t generation = std::hash<std::string_view>{}(bytes);
  return generation ^ (std::hash<std::int64_t>{}(token.count) + 0x9E3779B97F4A7C15ULL +
                       (generation << 6) + (generation >> 2));
}
