// The assessment service's verdict on one spoken word. Comes into being only
// by decoding the service's answer; read-only by convention.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "LearningCore/foundation/Json.h"

namespace lc {

struct WordAssessment {
  std::string word;
  std::optional<double> accuracy = std::nullopt;  // 0...100 when present
  std::string errorType;                          // the service's classification, stored as given
  bool operator==(const WordAssessment&) const = default;
};

template <>
inline constexpr auto json::fieldsOf<WordAssessment> = std::tuple{
    json::key("word", &WordAssessment::word),
    json::key("accuracy", &WordAssessment::accuracy),
    json::key("errorType", &WordAssessment::errorType),
};

}  // namespace lc
