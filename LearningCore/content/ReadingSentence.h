// A reading sentence of the built-in course, tied to the words it practises.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "LearningCore/foundation/Json.h"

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

template <>
inline constexpr auto json::fieldsOf<ReadingSentence> = std::tuple{
    json::key("id", &ReadingSentence::id),
    json::key("textEn", &ReadingSentence::textEn),
    json::key("translationVi", &ReadingSentence::translationVi),
    json::key("relatedWordIds", &ReadingSentence::relatedWordIds),
    json::key("level", &ReadingSentence::level),
    json::key("topicId", &ReadingSentence::topicId),
};

}  // namespace lc
