/*
 * Decodes a course document and checks it as a whole before handing it out. Loading goes from the
 * version to unique ids, then through words, sentences and topics, looking up their references in
 * the id maps built first. The first broken rule throws, with a message that gives the place of
 * the record, so a caller gets either a complete bundle or none. Two further queries treat
 * headwords alike, trimmed and lower-cased, to count distinct words and to report probable copies.
 */
#include "LearningCore/content/ContentBundle.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/Diagnostic.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/Text.h"

namespace lc {
namespace {

using diagnostic::quote;
using diagnostic::record;

// Compared exactly, so "a1" is refused. The refusal message in load() spells the list out again
// and has to change with it.
constexpr std::array<std::string_view, 4> levels{"A1", "A2", "B1", "B2"};

[[noreturn]] void refuse(std::string detail) {
  throw LearningError(LearningError::invalidContent, std::move(detail));
}

// The ids of `records`, each with the index of its first record; refuses the
// first id that repeats.
template <class Record>
std::unordered_map<std::string_view, std::size_t> idsOf(const std::vector<Record>& records,
                                                        std::string_view list) {
  // The keys are views into the records' own ids, so the map is valid only while the vector and
  // those ids stay unchanged.
  std::unordered_map<std::string_view, std::size_t> ids;
  ids.reserve(records.size());
  for (std::size_t index = 0; index < records.size(); ++index) {
    // try_emplace leaves an existing entry alone, so on a repeat it still yields the index of the
    // first record, which the message needs.
    const auto [first, added] = ids.try_emplace(records[index].id, index);
    if (!added) {
      refuse(diagnostic::repeatedId(list, index, records[index].id, first->second));
    }
  }
  return ids;
}

using IdMap = std::unordered_map<std::string_view, std::size_t>;

// The message adds the position within the list: an unknown second id is reported at the given
// place followed by [1].
void requireKnownWords(const std::vector<std::string>& ids, const IdMap& wordIds,
                       const std::string& place) {
  for (std::size_t index = 0; index < ids.size(); ++index) {
    if (!wordIds.contains(ids[index])) {
      refuse(place + "[" + std::to_string(index) + "]: " + quote(ids[index]) +
             " names no word of the bundle");
    }
  }
}

}  // namespace

ContentBundle ContentBundle::load(std::string_view from) {
  ContentBundle bundle = json::decode<ContentBundle>(from);
  // Comes before the content rules, so a decodable document of another version is reported as
  // unsupported rather than as invalid content.
  if (bundle.schemaVersion != 1) {
    throw LearningError(LearningError::unsupportedVersion,
                        "schemaVersion: " + std::to_string(bundle.schemaVersion) +
                            " is not supported (this version reads 1)");
  }

  if (bundle.words.empty()) refuse("words: the bundle has no words");
  const IdMap wordIds = idsOf(bundle.words, "words");
  // Called only for the check on repeats; nothing refers to sentences or speaking topics by id, so
  // both maps are dropped.
  idsOf(bundle.sentences, "sentences");
  idsOf(bundle.topics, "topics");
  const IdMap vocabularyTopicIds = idsOf(bundle.vocabularyTopics, "vocabularyTopics");

  for (std::size_t index = 0; index < bundle.words.size(); ++index) {
    const Word& word = bundle.words[index];
    const std::string place = record("words", index, word.id);
    // Stricter than the empty checks below: a headword of spaces alone is refused, since trimming
    // would leave nothing to count or compare.
    if (text::isBlank(word.headword)) refuse(place + ".headword: blank");
    // Checked as written: a single space is content here.
    for (const auto& [key, value] :
         {std::pair{"meaningVi", &word.meaningVi}, std::pair{"ipaUS", &word.ipaUS},
          std::pair{"exampleEn", &word.exampleEn}, std::pair{"exampleVi", &word.exampleVi}}) {
      if (value->empty()) refuse(place + "." + key + ": empty");
    }
    if (!vocabularyTopicIds.contains(word.topicId)) {
      refuse(place + ".topicId: " + quote(word.topicId) + " names no vocabulary topic");
    }
    if (std::ranges::find(levels, word.level) == levels.end()) {
      refuse(place + ".level: " + quote(word.level) + " is not one of A1, A2, B1, B2");
    }
  }
  for (std::size_t index = 0; index < bundle.sentences.size(); ++index) {
    const ReadingSentence& sentence = bundle.sentences[index];
    const std::string place = record("sentences", index, sentence.id);
    if (sentence.textEn.empty()) refuse(place + ".textEn: empty");
    // A sentence must name at least one word, whereas a speaking topic's suggested words may be an
    // empty list.
    if (sentence.relatedWordIds.empty()) refuse(place + ".relatedWordIds: names no word");
    requireKnownWords(sentence.relatedWordIds, wordIds, place + ".relatedWordIds");
    if (!vocabularyTopicIds.contains(sentence.topicId)) {
      refuse(place + ".topicId: " + quote(sentence.topicId) + " names no vocabulary topic");
    }
  }
  for (std::size_t index = 0; index < bundle.topics.size(); ++index) {
    const SpeakingTopic& topic = bundle.topics[index];
    const std::string place = record("topics", index, topic.id);
    if (topic.promptEn.empty()) refuse(place + ".promptEn: empty");
    // Together the three checks enforce 1 <= minSeconds <= maxSeconds <= 60, so minSeconds needs
    // no upper check of its own. For example, 30 and 45 pass, 30 and 20 fail the second check, and
    // 30 and 90 fail the third.
    if (topic.minSeconds < 1) {
      refuse(place + ".minSeconds: " + std::to_string(topic.minSeconds) + " is under 1 second");
    }
    if (topic.maxSeconds < topic.minSeconds) {
      refuse(place + ".maxSeconds: " + std::to_string(topic.maxSeconds) + " is under minSeconds (" +
             std::to_string(topic.minSeconds) + ")");
    }
    if (topic.maxSeconds > 60) {
      refuse(place + ".maxSeconds: " + std::to_string(topic.maxSeconds) + " is over 60 seconds");
    }
    requireKnownWords(topic.suggestedWordIds, wordIds, place + ".suggestedWordIds");
  }
  return bundle;
}

std::size_t ContentBundle::uniqueWordCount() const {
  std::unordered_set<std::string> headwords;
  headwords.reserve(words.size());
  // " Run" and "run" both become "run" and count once, whatever their meanings.
  for (const Word& word : words) headwords.insert(text::lowercased(text::trimmed(word.headword)));
  return headwords.size();
}

}  // namespace lc

namespace lc {

std::vector<std::string> ContentBundle::warnings() const {
  std::vector<std::string> out;
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const Word& word = words[index];
    // The line break keeps headword and meaning apart in the joined key; without it "ab" with "c"
    // would match "a" with "bc". The meaning is compared as written, so a difference in case or
    // spacing there prevents a warning.
    const auto [first, added] = seen.try_emplace(
        text::lowercased(text::trimmed(word.headword)) + '\n' + word.meaningVi, index);
    if (!added) {
      // The map keeps the first index, so a third copy is also reported against the first one and
      // not against the second.
      out.push_back(diagnostic::record("words", index, word.id) +
                    ".headword: " + diagnostic::quote(word.headword) + " repeats " +
                    diagnostic::record("words", first->second, words[first->second].id) +
                    " with the same meaningVi");
    }
  }
  return out;
}

ContentBundle ContentBundle::loadFile(const std::filesystem::path& file) {
  // The same load() does the checking, so a document from a file and one from memory obey
  // identical rules.
  return loadDocument(file, &ContentBundle::load);
}

}  // namespace lc
