// Random UUIDs (libuuid) and their canonical text: 36 characters, upper-case
// hexadecimal, grouped 8-4-4-4-12. Parsing accepts either letter case.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

struct Uuid {
  std::array<std::uint8_t, 16> bytes = {};

  [[nodiscard]] static Uuid random();
  [[nodiscard]] static std::optional<Uuid> parse(std::string_view text);
  [[nodiscard]] std::string string() const;  // upper-case canonical form

  auto operator<=>(const Uuid&) const = default;
};

// A fresh random UUID in its upper-case text form.
[[nodiscard]] std::string makeUuidString();

}  // namespace lc
