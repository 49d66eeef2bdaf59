// One vocabulary item of the built-in course. A plain value; the learner's
// progress refers to it by `id` only.
#pragma once

#include <string>

namespace lc {

struct Word {
  std::string id;        // stable key of the learner's progress
  std::string headword;  // the English word or expression
  std::string partOfSpeech;
  std::string meaningVi;
  std::string ipaUS;  // US pronunciation in IPA
  std::string exampleEn;
  std::string exampleVi;
  std::string topicId;  // id of a VocabularyTopic
  std::string level;    // "A1", "A2", "B1" or "B2" in a valid bundle

  bool operator==(const Word&) const = default;
};

}  // namespace lc
