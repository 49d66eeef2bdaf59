// The three ratings a learner gives a word in review, in the order learners
// see them. In JSON a rating is its raw string ("again", "hard",
// "remembered"); any other string, in any other letter case, is not a rating.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "LearningCore/foundation/RawValues.h"

namespace lc {

enum class Rating { again, hard, remembered };

// Every rating, in the order above.
inline constexpr std::array<Rating, 3> allRatingCases = {Rating::again, Rating::hard,
                                                         Rating::remembered};

// Each rating's raw string, in the order above.
inline constexpr RawValueTable<Rating, 3> ratingRawValues = {{
    {Rating::again, "again"},
    {Rating::hard, "hard"},
    {Rating::remembered, "remembered"},
}};

// The raw string: "again", "hard" or "remembered".
[[nodiscard]] constexpr std::string_view rawValue(Rating rating) {
  return rawValueIn(ratingRawValues, rating);
}

// The rating spelled exactly `rawValue` (case-sensitive), or nothing.
[[nodiscard]] constexpr std::optional<Rating> ratingFromRawValue(std::string_view rawValue) {
  return valueFromRawIn(ratingRawValues, rawValue);
}

// The Vietnamese text shown on the rating's button.
[[nodiscard]] std::string_view label(Rating rating);

}  // namespace lc

// Hashes the raw string, so a rating hashes like its JSON form.
template <>
struct std::hash<lc::Rating> {
  std::size_t operator()(lc::Rating rating) const noexcept {
    return std::hash<std::string_view>{}(lc::rawValue(rating));
  }
};
