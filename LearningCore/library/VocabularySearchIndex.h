// The built-in words prepared for the vocabulary screen's search box: every
// word's search text ("headword meaningVi") is folded once, when the index is
// built, with the user's current locale. Unlike phrase search, the query is
// neither trimmed nor mapped ("đ" stays "đ"). Built once, never changed. A
// plain value.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/content/Word.h"
#include "LearningCore/library/PreparedTexts.h"

namespace lc {

class VocabularySearchIndex {
 public:
  // `locale` is the folding locale for the texts and every later query; the
  // process's current locale unless given.
  explicit VocabularySearchIndex(std::vector<Word> words, std::string locale = {});

  // The words that pass, in the given order: `level` empty or equal to the
  // word's level; `category` empty or equal to its topicId; `savedOnly` false
  // or its id in `bookmarks`; the folded query empty or contained in the
  // search text.
  [[nodiscard]] std::vector<Word> search(std::string_view query, std::string_view level,
                                         std::string_view category, bool savedOnly,
                                         const std::set<std::string>& bookmarks) const;

  // The same result as row numbers into words().
  [[nodiscard]] std::vector<std::size_t> searchRows(std::string_view query, std::string_view level,
                                                    std::string_view category, bool savedOnly,
                                                    const std::set<std::string>& bookmarks) const;

  [[nodiscard]] const std::vector<Word>& words() const { return words_; }

 private:
  std::vector<Word> words_;
  std::string locale_;
  PreparedTexts texts_;  // row i is the search text of words_[i]
};

}  // namespace lc
