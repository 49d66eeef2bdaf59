// The library's own refusal: one of three cases, without payload. Its
// description (what()) is the Vietnamese text shown to the learner; equality
// and hashing follow the case.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>

namespace lc {

class LearningError : public std::exception {
 public:
  enum class Case { unsupportedVersion, invalidContent, invalidState };
  using enum Case;

  LearningError(Case which) : case_(which) {}  // NOLINT: implicit by design

  [[nodiscard]] constexpr Case which() const { return case_; }
  // The case's name as written in code and by the tool: "invalidContent".
  [[nodiscard]] std::string_view name() const;
  [[nodiscard]] std::string_view description() const;
  [[nodiscard]] const char* what() const noexcept override;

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
