/*
 * Prepares a word list for repeated searching. The constructor folds headword and meaning into one
 * text per word, at the same row number as the word. Queries are folded with the same stored
 * locale, scanned over the texts, and the matching rows are then narrowed by level, category and
 * bookmarks.
 */
#include "LearningCore/library/VocabularySearchIndex.h"

#include <utility>

#include "LearningCore/foundation/Text.h"

namespace lc {

VocabularySearchIndex::VocabularySearchIndex(std::vector<Word> words, std::string locale)
    : words_(std::move(words)),
      locale_(locale.empty() ? text::currentLocale() : std::move(locale)) {
  std::vector<std::string> texts;
  texts.reserve(words_.size());
  std::size_t bytes = 0;
  std::string joined;
  for (const Word& word : words_) {
    // One string is reused for joining, which spares an allocation for most words. The space keeps
    // the two parts apart, yet a query may span it: "cat con" finds "cat" with the meaning "con
    // mèo".
    joined.assign(word.headword);
    joined += ' ';
    joined += word.meaningVi;
    texts.push_back(text::folded(joined, locale_));
    bytes += texts.back().size();
  }
  texts_.reserve(texts.size(), bytes);
  for (const std::string& text : texts) texts_.append(text);
}

std::vector<std::size_t> VocabularySearchIndex::searchRows(
    std::string_view query, std::string_view level, std::string_view category, bool savedOnly,
    const std::set<std::string>& bookmarks) const {
  std::vector<std::size_t> rows;
  if (savedOnly && bookmarks.empty()) return rows;
  // Folding rules can differ by locale, so the query must use the one the texts were folded with
  // or matches would be missed.
  const std::string needle = text::folded(query, locale_);
  texts_.forEachContaining(needle, [&](std::size_t row) {
    const Word& word = words_[row];
    if (!level.empty() && word.level != level) return;
    if (!category.empty() && word.topicId != category) return;
    if (savedOnly && !bookmarks.contains(word.id)) return;
    rows.push_back(row);
  });
  return rows;
}

std::vector<Word> VocabularySearchIndex::search(std::string_view query, std::string_view level,
                                                std::string_view category, bool savedOnly,
                                                const std::set<std::string>& bookmarks) const {
  const std::vector<std::size_t> rows = searchRows(query, level, category, savedOnly, bookmarks);
  std::vector<Word> found;
  found.reserve(rows.size());
  for (const std::size_t row : rows) found.push_back(words_[row]);
  return found;
}

}  // namespace lc
