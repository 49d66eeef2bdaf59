// A reading sentence of the built-in course, tied to the words it practises.
#pragma once

#include <string>
#include <vector>

namespace lc {

struct ReadingSentence {
  std::string id;
  std::string textEn;
  std::string translationVi;
  std::vector<std::string> relatedWordIds;  // word ids; repeats allowed
  std::string level;
  std::string topicId;  // id of a VocabularyTopic

  bool operator==(const ReadingSentence&) const = default;
};

}  // namespace lc
