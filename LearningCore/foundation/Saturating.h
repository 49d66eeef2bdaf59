// Integer arithmetic that stops at the ends of the type instead of
// overflowing. For counts that a host can set in memory to any value: the
// extremes give the nearest representable answer, never undefined behaviour.
#pragma once

#include <concepts>
#include <limits>

namespace lc {

template <std::signed_integral T>
[[nodiscard]] constexpr T saturatingSub(T a, T b) {
  T result{};
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  // Overflow happens only when the signs differ: a - b leaves the range on
  // a's side.
  return a < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <std::signed_integral T>
[[nodiscard]] constexpr T saturatingAdd(T a, T b) {
  T result{};
  if (!__builtin_add_overflow(a, b, &result)) return result;
  return a < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace lc
