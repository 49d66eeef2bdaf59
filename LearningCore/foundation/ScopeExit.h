// Runs a clean-up when the enclosing scope ends, on every path: a return, a
// throw. For state that has no owner of its own to release it.
//
//   launching = this;
//   const ScopeExit reset([] { launching = nullptr; });
#pragma once

#include <utility>

namespace lc {

template <class CleanUp>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { cleanUp_(); }

 private:
  CleanUp cleanUp_;
};

}  // namespace lc
