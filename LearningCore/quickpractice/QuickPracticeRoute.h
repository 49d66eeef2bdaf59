// The screens of the host app that the widget can open, and their deep links
// in the app's own scheme:
//   quivo://practice/study, quivo://practice/insights,
//   quivo://practice/speaking, quivo://practice/word?id=WORD_ID
// The widget builds the links; the host app parses them back strictly and
// ignores anything that is not exactly one of these forms.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

class QuickPracticeRoute {
 public:
  enum class Case { study, insights, speaking, word };

  // The longest word id a parsed link may carry, in user-perceived
  // characters.
  static constexpr std::size_t maximumWordIdLength = 200;

  [[nodiscard]] static QuickPracticeRoute study() { return QuickPracticeRoute(Case::study, {}); }
  [[nodiscard]] static QuickPracticeRoute insights() {
    return QuickPracticeRoute(Case::insights, {});
  }
  [[nodiscard]] static QuickPracticeRoute speaking() {
    return QuickPracticeRoute(Case::speaking, {});
  }
  [[nodiscard]] static QuickPracticeRoute word(std::string id) {
    return QuickPracticeRoute(Case::word, std::move(id));
  }

  // The route a link names, or nothing when `url` is not one of the four
  // forms: the scheme and host exactly "quivo" and "practice"; no user,
  // password, port or fragment (not even empty ones); the decoded path one
  // of "/study", "/insights", "/speaking" with no query at all (a bare "?"
  // counts as a query), or "/word" with exactly one query item, "id", whose
  // decoded value is UTF-8 text of 1 to 200 user-perceived characters.
  [[nodiscard]] static std::optional<QuickPracticeRoute> parse(std::string_view url);

  [[nodiscard]] Case which() const { return case_; }
  // The case's name as written in code: "study", "insights", "speaking",
  // "word".
  [[nodiscard]] std::string_view name() const;
  // The word id of a `word` route; empty for the other cases.
  [[nodiscard]] const std::string& wordId() const { return id_; }

  // The deep link; the word id is percent-encoded as a query value, so any
  // id reads back unchanged through parse.
  [[nodiscard]] std::string url() const;

  bool operator==(const QuickPracticeRoute&) const = default;

 private:
  QuickPracticeRoute(Case which, std::string id) : case_(which), id_(std::move(id)) {}

  Case case_;
  std::string id_;
};

}  // namespace lc

// Hashes the case, then the id for `word`, consistently with ==.
template <>
struct std::hash<lc::QuickPracticeRoute> {
  std::size_t operator()(const lc::QuickPracticeRoute& route) const noexcept {
    std::size_t seed = std::hash<int>{}(static_cast<int>(route.which()));
    if (route.which() == lc::QuickPracticeRoute::Case::word) {
      seed ^= std::hash<std::string>{}(route.wordId()) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
              (seed >> 2);
    }
    return seed;
  }
};
