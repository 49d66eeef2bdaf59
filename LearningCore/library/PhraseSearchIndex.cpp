/*
 * Prepares a phrase list for repeated searching. Construction draws a revision and, given a
 * catalog, copies its phrases and stores one normalised text per phrase under the same row number.
 * A query is then normalised once and scanned over those texts; the topic and bookmark filters run
 * only on rows whose text matched.
 */
#include "LearningCore/library/PhraseSearchIndex.h"

#include <unordered_map>

#include "LearningCore/foundation/Text.h"
#include "LearningCore/phrases/SearchNormalization.h"

namespace lc {

PhraseSearchIndex::PhraseSearchIndex(const std::optional<PhraseCatalog>& catalog)
    : revision_(Uuid::random()) {
  if (catalog) build(*catalog);
}

PhraseSearchIndex::PhraseSearchIndex(const PhraseCatalog& catalog) : revision_(Uuid::random()) {
  build(catalog);
}

void PhraseSearchIndex::build(const PhraseCatalog& catalog) {
  // Map ids to titles; with a duplicated id the first topic wins.
  std::unordered_map<std::string_view, std::string_view> titles;
  // The map holds views into the catalog's strings, which outlive it because it is local to this
  // call.
  titles.reserve(catalog.topics.size());
  for (const PhraseTopic& topic : catalog.topics) titles.try_emplace(topic.id, topic.titleVi);

  phrases_ = catalog.phrases;
  // Texts are collected first so that their total size is known and the shared buffer can be
  // reserved once.
  std::vector<std::string> texts;
  texts.reserve(phrases_.size());
  std::size_t bytes = 0;
  for (const Phrase& phrase : phrases_) {
    const auto title = titles.find(phrase.topicID);
    // The catalog may be unvalidated, so a phrase whose topic is unknown is indexed with an empty
    // title.
    texts.push_back(
        phraseSearchText(phrase, title == titles.end() ? std::string_view() : title->second));
    bytes += texts.back().size();
  }
  texts_.reserve(texts.size(), bytes);
  for (const std::string& text : texts) texts_.append(text);
}

std::vector<std::size_t> PhraseSearchIndex::searchRows(
    std::string_view query, std::optional<std::string_view> topicID, bool savedOnly,
    const std::set<std::string>& bookmarks) const {
  std::vector<std::size_t> rows;
  // With no bookmarks no row can pass, so the scan is skipped.
  if (savedOnly && bookmarks.empty()) return rows;
  const std::string needle = searchNormalized(text::trimmed(query));
  texts_.forEachContaining(needle, [&](std::size_t row) {
    const Phrase& phrase = phrases_[row];
    if (topicID && phrase.topicID != *topicID) return;
    if (savedOnly && !bookmarks.contains(phrase.id)) return;
    rows.push_back(row);
  });
  return rows;
}

std::vector<Phrase> PhraseSearchIndex::search(std::string_view query,
                                              std::optional<std::string_view> topicID,
                                              bool savedOnly,
                                              const std::set<std::string>& bookmarks) const {
  const std::vector<std::size_t> rows = searchRows(query, topicID, savedOnly, bookmarks);
  std::vector<Phrase> found;
  found.reserve(rows.size());
  for (const std::size_t row : rows) found.push_back(phrases_[row]);
  return found;
}

}  // namespace lc
