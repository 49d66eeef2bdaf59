#include "LearningCore/phrases/PhraseCatalog.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Text.h"
#include "LearningCore/phrases/SearchNormalization.h"

namespace lc {
namespace {

template <class Item>
bool idsAreDistinct(const std::vector<Item>& items) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(items.size());
  for (const Item& item : items) {
    if (!seen.insert(item.id).second) return false;
  }
  return true;
}

bool isValidPhrase(const Phrase& phrase, const std::unordered_set<std::string_view>& topicIds) {
  if (!phrase.id.starts_with("phrase-")) return false;
  if (!topicIds.contains(phrase.topicID)) return false;
  if (phrase.facebookReelURL && !isValidReelLink(*phrase.facebookReelURL)) return false;
  for (const std::string* text : {&phrase.textEn, &phrase.meaningVi, &phrase.usageVi,
                                  &phrase.exampleEn, &phrase.exampleVi, &phrase.sourceLesson}) {
    if (text::isBlank(*text)) return false;
  }
  return true;
}

}  // namespace

PhraseCatalog PhraseCatalog::load(std::string_view bytes) { return decode(bytes).validated(); }

PhraseCatalog PhraseCatalog::decode(std::string_view json) {
  return json::decode<PhraseCatalog>(json);
}

std::string PhraseCatalog::encode() const { return json::encode(*this); }

void PhraseCatalog::validate() const {
  if (schemaVersion != 1) throw LearningError(LearningError::unsupportedVersion);
  if (!idsAreDistinct(topics) || !idsAreDistinct(phrases)) {
    throw LearningError(LearningError::invalidContent);
  }
  // Topic texts only have to be non-empty: a lone space is content here.
  std::unordered_set<std::string_view> topicIds;
  topicIds.reserve(topics.size());
  for (const PhraseTopic& topic : topics) {
    if (topic.id.empty() || topic.titleVi.empty() || topic.subtitleVi.empty()) {
      throw LearningError(LearningError::invalidContent);
    }
    topicIds.insert(topic.id);
  }
  for (const Phrase& phrase : phrases) {
    if (!isValidPhrase(phrase, topicIds)) throw LearningError(LearningError::invalidContent);
  }
}

PhraseCatalog PhraseCatalog::validated() const& {
  validate();
  return *this;
}

PhraseCatalog PhraseCatalog::validated() && {
  validate();
  return std::move(*this);
}

std::vector<Phrase> PhraseCatalog::filtered(std::string_view query,
                                            std::optional<std::string_view> topicID,
                                            bool savedOnly,
                                            const std::set<std::string>& bookmarks) const {
  const std::string needle = searchNormalized(text::trimmed(query));
  // The first topic with an id gives the title, as in the search index.
  std::unordered_map<std::string_view, std::string_view> titles;
  if (!needle.empty()) {
    titles.reserve(topics.size());
    for (const PhraseTopic& topic : topics) titles.try_emplace(topic.id, topic.titleVi);
  }
  std::vector<Phrase> kept;
  for (const Phrase& phrase : phrases) {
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
