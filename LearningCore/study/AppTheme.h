// The learner's colour theme and its Vietnamese texts. On its own a theme's
// JSON form is its raw string and only "light" and "dark" decode; inside the
// settings it is read leniently (StudySettings.h).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "LearningCore/foundation/RawValues.h"

namespace lc {

enum class AppTheme { light, dark };

// Every theme, in the order offered to the learner.
inline constexpr std::array<AppTheme, 2> allAppThemeCases = {AppTheme::light, AppTheme::dark};

// Each theme's raw string, in the order above.
inline constexpr RawValueTable<AppTheme, 2> appThemeRawValues = {{
    {AppTheme::light, "light"},
    {AppTheme::dark, "dark"},
}};

// The raw string, which is also the theme's id in lists: "light" or "dark".
[[nodiscard]] constexpr std::string_view rawValue(AppTheme theme) {
  return rawValueIn(appThemeRawValues, theme);
}
[[nodiscard]] constexpr std::string_view id(AppTheme theme) { return rawValue(theme); }

// The theme spelled exactly `rawValue` (case-sensitive), or nothing.
[[nodiscard]] constexpr std::optional<AppTheme> appThemeFromRawValue(std::string_view rawValue) {
  return valueFromRawIn(appThemeRawValues, rawValue);
}

// "Sáng" or "Tối".
[[nodiscard]] std::string_view label(AppTheme theme);
// One line describing the theme to the learner.
[[nodiscard]] std::string_view descriptionVi(AppTheme theme);

}  // namespace lc

template <>
struct std::hash<lc::AppTheme> {
  std::size_t operator()(lc::AppTheme theme) const noexcept {
    return std::hash<int>{}(static_cast<int>(theme));
  }
};
