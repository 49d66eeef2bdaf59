// The library's own refusal: one of three cases. Its description() is the
// Vietnamese text shown to the learner; equality and hashing follow the case.
// A refusal may also carry a detail for the developer or content author, in
// English: the rule that failed, the record (index and id) and the value,
// e.g. `words[2]: id "word-breakfast" repeats words[1]`, led by the file and
// the place in it when the refusal comes from a file
// (`content.json:14:5: words[2]: …`). what() is the case's name and the
// detail: `invalidContent: words[2]: …`. The detail is never shown to the
// learner, never takes part in equality, and never holds a token or other
// secret.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Error.h"

namespace lc {

class LearningError : public Error {
 public:
  enum class Case { unsupportedVersion, invalidContent, invalidState };
  using enum Case;

  LearningError(Case which);  // NOLINT: implicit by design
  LearningError(Case which, std::string detail);

  [[nodiscard]] Case which() const { return case_; }
  // The case's name as written in code and by the tool: "invalidContent".
  [[nodiscard]] std::string_view name() const;
  [[nodiscard]] std::string_view description() const noexcept override;
  // What broke which rule where; empty when nothing more is known.
  [[nodiscard]] std::string_view detail() const noexcept;

  friend bool operator==(const LearningError& a, const LearningError& b) {
    return a.case_ == b.case_;
  }

 private:
  Case case_;
};

}  // namespace lc

template <>
struct std::hash<lc::LearningError> {
  std::size_t operator()(const lc::LearningError& error) const noexcept {
    return std::hash<int>{}(static_cast<int>(error.which()));
  }
};
