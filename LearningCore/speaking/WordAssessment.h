// The assessment service's verdict on one spoken word. Comes into being only
// by decoding the service's answer; read-only by convention.
#pragma once

#include <optional>
#include <string>

namespace lc {

struct WordAssessment {
  std::string word;
  std::optional<double> accuracy = std::nullopt;  // 0...100 when present
  std::string errorType;                          // the service's classification, stored as given
  bool operator==(const WordAssessment&) const = default;
};

}  // namespace lc
