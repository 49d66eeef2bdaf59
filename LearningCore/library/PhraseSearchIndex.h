// The phrase catalog prepared for the library screen's search box: every
// phrase's search text is normalised once, when the index is built, so each
// keystroke only normalises the query and scans. Results follow the rules of
// PhraseCatalog::filtered exactly. Built once, never changed; a new catalog
// means a new index with a new revision. A plain value.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Uuid.h"
#include "LearningCore/library/PreparedTexts.h"
#include "LearningCore/phrases/PhraseCatalog.h"

namespace lc {

class PhraseSearchIndex {
 public:
  // An index of every phrase of `catalog` in catalog order, or without rows
  // when there is no catalog. The catalog is not validated here; callers
  // validate it first. Draws a new random revision.
  explicit PhraseSearchIndex(const std::optional<PhraseCatalog>& catalog = std::nullopt);
  explicit PhraseSearchIndex(const PhraseCatalog& catalog);

  // The phrases that pass, in catalog order: `topicID` absent or equal to the
  // phrase's topicID; `savedOnly` false or the phrase's id in `bookmarks`;
  // the query, trimmed and normalised, empty or contained in the search text.
  [[nodiscard]] std::vector<Phrase> search(std::string_view query,
                                           std::optional<std::string_view> topicID, bool savedOnly,
                                           const std::set<std::string>& bookmarks) const;

  // The same result as row numbers into phrases(), for callers that do not
  // need copies of the phrases.
  [[nodiscard]] std::vector<std::size_t> searchRows(std::string_view query,
                                                    std::optional<std::string_view> topicID,
                                                    bool savedOnly,
                                                    const std::set<std::string>& bookmarks) const;

  [[nodiscard]] const std::vector<Phrase>& phrases() const { return phrases_; }
  [[nodiscard]] const Uuid& revision() const { return revision_; }

 private:
  void build(const PhraseCatalog& catalog);

  std::vector<Phrase> phrases_;
  PreparedTexts texts_;  // row i is the search text of phrases_[i]
  Uuid revision_;
};

}  // namespace lc
