// An enumeration's raw strings, as one table of (value, raw string) pairs in
// the order of the cases, and the two look-ups over it. The JSON coder reads
// and writes such an enumeration through the same table, so each raw string
// is spelled once.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace lc {

template <class E, std::size_t N>
using RawValueTable = std::array<std::pair<E, std::string_view>, N>;

// The raw string of `value` in `table`; empty when the table lacks it.
template <class E, std::size_t N>
[[nodiscard]] constexpr std::string_view rawValueIn(const RawValueTable<E, N>& table, E value) {
  for (const auto& [candidate, name] : table) {
    if (candidate == value) return name;
  }
  return {};
}

// The value spelled exactly `text` (case-sensitive) in `table`, or nothing.
template <class E, std::size_t N>
[[nodiscard]] constexpr std::optional<E> valueFromRawIn(const RawValueTable<E, N>& table,
                                                        std::string_view text) {
  for (const auto& [candidate, name] : table) {
    if (name == text) return candidate;
  }
  return std::nullopt;
}

}  // namespace lc
