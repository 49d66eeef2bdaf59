#include "LearningCore/content/ContentBundle.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Text.h"

namespace lc {
namespace {

using IdSet = std::unordered_set<std::string_view>;

constexpr std::array<std::string_view, 4> levels{"A1", "A2", "B1", "B2"};

void require(bool rule) {
  if (!rule) throw LearningError(LearningError::invalidContent);
}

template <class Record>
IdSet idsOf(const std::vector<Record>& records) {
  IdSet ids;
  ids.reserve(records.size());
  for (const Record& record : records) ids.emplace(record.id);
  return ids;
}

bool allKnown(const std::vector<std::string>& ids, const IdSet& known) {
  return std::ranges::all_of(ids, [&](const std::string& id) { return known.contains(id); });
}

}  // namespace

ContentBundle ContentBundle::load(std::string_view from) {
  ContentBundle bundle = json::decode<ContentBundle>(from);
  if (bundle.schemaVersion != 1) throw LearningError(LearningError::unsupportedVersion);

  const IdSet wordIds = idsOf(bundle.words);
  const IdSet vocabularyTopicIds = idsOf(bundle.vocabularyTopics);

  require(!bundle.words.empty());
  require(wordIds.size() == bundle.words.size());
  require(idsOf(bundle.sentences).size() == bundle.sentences.size());
  require(idsOf(bundle.topics).size() == bundle.topics.size());
  require(vocabularyTopicIds.size() == bundle.vocabularyTopics.size());

  for (const Word& word : bundle.words) {
    require(!text::isBlank(word.headword));
    // Checked as written: a single space is content here.
    require(!word.meaningVi.empty() && !word.ipaUS.empty() && !word.exampleEn.empty() &&
            !word.exampleVi.empty());
    require(vocabularyTopicIds.contains(word.topicId));
    require(std::ranges::find(levels, word.level) != levels.end());
  }
  for (const ReadingSentence& sentence : bundle.sentences) {
    require(!sentence.textEn.empty());
    require(!sentence.relatedWordIds.empty());
    require(allKnown(sentence.relatedWordIds, wordIds));
    require(vocabularyTopicIds.contains(sentence.topicId));
  }
  for (const SpeakingTopic& topic : bundle.topics) {
    require(!topic.promptEn.empty());
    require(topic.minSeconds >= 1);
    require(topic.maxSeconds >= topic.minSeconds);
    require(topic.maxSeconds <= 60);
    require(allKnown(topic.suggestedWordIds, wordIds));
  }
  return bundle;
}

std::size_t ContentBundle::uniqueWordCount() const {
  std::unordered_set<std::string> headwords;
  headwords.reserve(words.size());
  for (const Word& word : words) headwords.insert(text::lowercased(text::trimmed(word.headword)));
  return headwords.size();
}

}  // namespace lc
