// The library's own refusal: one of three cases. Its description (what()) is
// the Vietnamese text shown to the learner; equality and hashing follow the
// case. A refusal may also carry a detail for the developer or content author,
// in English: the rule that failed, the record (index and id) and the value,
// e.g. `words[2]: id "word-breakfast" repeats words[1]`. The detail is never
// shown to the learner, never takes part in equality, and never holds a token
// or other secret.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lc {

class LearningError : public std::exception {
 public:
  enum class Case { unsupportedVersion, invalidContent, invalidState };
  using enum Case;

  LearningError(Case which) : case_(which) {}  // NOLINT: implicit by design
  LearningError(Case which, std::string detail);

  [[nodiscard]] Case which() const { return case_; }
  // The case's name as written in code and by the tool: "invalidContent".
  [[nodiscard]] std::string_view name() const;
  [[nodiscard]] std::string_view description() const;
  [[nodiscard]] const char* what() const noexcept override;
  // What broke which rule where; empty when nothing more is known.
  [[nodiscard]] std::string_view detail() const noexcept;

  friend bool operator==(const LearningError& a, const LearningError& b) {
    return a.case_ == b.case_;
  }

 private:
  Case case_;
  // Shared so that copying the error never throws.
  std::shared_ptr<const std::string> detail_;
};

}  // namespace lc

template <>
struct std::hash<lc::LearningError> {
  std::size_t operator()(const lc::LearningError& error) const noexcept {
    return std::hash<int>{}(static_cast<int>(error.which()));
  }
};
