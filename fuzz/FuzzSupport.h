// Shared checks for the fuzz targets: the input as text, and the round trip
// every JSON document promises (what decodes re-encodes to a document that
// decodes to the same value).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Json.h"

namespace lc::fuzz {

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the run (a finding) when `holds` is false.
inline void require(bool holds) {
  if (!holds) __builtin_trap();
}

template <class T>
void requireRoundTrip(const T& value) {
  const std::string once = json::encode(value);
  const T again = json::decode<T>(once);
  if constexpr (std::equality_comparable<T>) require(again == value);
  require(json::encode(again) == once);
}

}  // namespace lc::fuzz
