// The base of the library's own errors, so that a host app can catch them all
// in one place. what() is English, for the developer, the author and the log:
// what went wrong with the detail the library has and, for a document read
// from a file, "FILE:LINE:COLUMN: problem". description() is the text a
// learner may read (Vietnamese) for the errors that have one, LearningError's
// refusals, and empty for the others: those are not the learner's to act on,
// so the app shows its own words for them.
#pragma once

#include <stdexcept>
#include <string_view>

namespace lc {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  // The learner's text; empty when the error has none.
  [[nodiscard]] virtual std::string_view description() const noexcept { return {}; }
};

}  // namespace lc
