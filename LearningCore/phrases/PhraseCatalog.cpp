/*
 * Turns JSON into a phrase catalog, checks its content and filters its phrases. Loading decodes
 * first and validates second, so a caller of load never receives a catalog that breaks a rule.
 * Validation stops at the first broken rule and throws with the place of the offending record.
 * Filtering does not depend on validation: it tolerates repeated topic ids and phrases with an
 * unknown topic.
 */
#include "LearningCore/phrases/PhraseCatalog.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "LearningCore/foundation/Diagnostic.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/phrases/SearchNormalization.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"

namespace lc {
namespace {

using diagnostic::quote;
using diagnostic::record;

[[noreturn]] void refuse(std::string detail) {
  throw LearningError(LearningError::invalidContent, std::move(detail));
}

// Remembers the first index of each id so that the message can name both places: for ids a, b, a
// it reports index 2 as repeating index 0. The keys are views into the items, which stay unchanged
// meanwhile.
template <class Item>
void requireDistinctIds(const std::vector<Item>& items, std::string_view list) {
  std::unordered_map<std::string_view, std::size_t> seen;
  seen.reserve(items.size());
  for (std::size_t index = 0; index < items.size(); ++index) {
    const auto [first, added] = seen.try_emplace(items[index].id, index);
    if (!added) {
      refuse(diagnostic::repeatedId(list, index, items[index].id, first->second));
    }
  }
}

void validatePhrase(const Phrase& phrase, std::size_t index,
                    const std::unordered_set<std::string_view>& topicIds) {
  const std::string place = record("phrases", index, phrase.id);
  if (!phrase.id.starts_with("phrase-")) {
    refuse(place + ".id: " + quote(phrase.id) + " does not start with \"phrase-\"");
  }
  if (!topicIds.contains(phrase.topicID)) {
    refuse(place + ".topicID: " + quote(phrase.topicID) + " names no topic of the catalog");
  }
  if (phrase.facebookReelURL) {
    const std::string problem = reelLinkProblem(*phrase.facebookReelURL);
    if (!problem.empty()) refuse(place + ".facebookReelURL: " + problem);
  }
  // Pairs each JSON key with a pointer to its text, so that the list copies no strings. Unlike
  // topic texts, these must hold more than white space.
  for (const auto& [key, text] :
       {std::pair{"textEn", &phrase.textEn}, std::pair{"meaningVi", &phrase.meaningVi},
        std::pair{"usageVi", &phrase.usageVi}, std::pair{"exampleEn", &phrase.exampleEn},
        std::pair{"exampleVi", &phrase.exampleVi},
        std::pair{"sourceLesson", &phrase.sourceLesson}}) {
    if (text::isBlank(*text)) refuse(place + "." + key + ": blank");
  }
}

}  // namespace

// The decoded catalog is a temporary, so the rvalue overload of validated() moves it out rather
// than copying it.
PhraseCatalog PhraseCatalog::load(std::string_view bytes) { return decode(bytes).validated(); }

PhraseCatalog PhraseCatalog::decode(std::string_view json) {
  return json::decode<PhraseCatalog>(json);
}

std::string PhraseCatalog::encode() const { return json::encode(*this); }

void PhraseCatalog::validate() const {
  // Checked before the content, since the rules below are those of version 1.
  if (schemaVersion != 1) {
    throw LearningError(LearningError::unsupportedVersion,
                        "schemaVersion: " + std::to_string(schemaVersion) +
                            " is not supported (this version reads 1)");
  }
  // Runs before the empty-field checks, so two topics with empty ids are reported as a repeated
  // id, not as an empty one.
  requireDistinctIds(topics, "topics");
  requireDistinctIds(phrases, "phrases");
  // Topic texts only have to be non-empty: a lone space is content here.
  std::unordered_set<std::string_view> topicIds;
  topicIds.reserve(topics.size());
  for (std::size_t index = 0; index < topics.size(); ++index) {
    const PhraseTopic& topic = topics[index];
    const std::string place = record("topics", index, topic.id);
    if (topic.id.empty()) refuse(place + ".id: empty");
    if (topic.titleVi.empty()) refuse(place + ".titleVi: empty");
    if (topic.subtitleVi.empty()) refuse(place + ".subtitleVi: empty");
    topicIds.insert(topic.id);
  }
  // Needs the complete set of topic ids, hence a separate pass after the topics.
  for (std::size_t index = 0; index < phrases.size(); ++index) {
    validatePhrase(phrases[index], index, topicIds);
  }
}

PhraseCatalog PhraseCatalog::validated() const& {
  validate();
  return *this;
}

PhraseCatalog PhraseCatalog::validated() && {
  // Must come before the move; if it throws, this catalog is left intact.
  validate();
  return std::move(*this);
}

std::vector<Phrase> PhraseCatalog::filtered(std::string_view query,
                                            std::optional<std::string_view> topicID, bool savedOnly,
                                            const std::set<std::string>& bookmarks) const {
  const std::string needle = searchNormalized(text::trimmed(query));
  // The first topic with an id gives the title, as in the search index.
  std::unordered_map<std::string_view, std::string_view> titles;
  // Titles matter only for text matching, so an empty query skips the map and the search texts
  // altogether.
  if (!needle.empty()) {
    titles.reserve(topics.size());
    for (const PhraseTopic& topic : topics) titles.try_emplace(topic.id, topic.titleVi);
  }
  std::vector<Phrase> kept;
  for (const Phrase& phrase : phrases) {
    // The cheap filters come first because the search text is built anew for each phrase on every
    // call. PhraseSearchIndex::searchRows applies the same conditions, so a change here must be
    // made there too.
    if (topicID && phrase.topicID != *topicID) continue;
    if (savedOnly && !bookmarks.contains(phrase.id)) continue;
    if (!needle.empty()) {
      const auto title = titles.find(phrase.topicID);
      const std::string haystack =
          phraseSearchText(phrase, title == titles.end() ? std::string_view() : title->second);
      if (haystack.find(needle) == std::string::npos) continue;
    }
    kept.push_back(phrase);
  }
  return kept;
}

}  // namespace lc
