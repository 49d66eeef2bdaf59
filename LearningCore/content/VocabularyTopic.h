// A vocabulary topic: the group that words and reading sentences belong to.
#pragma once

#include <string>
#include <tuple>

#include "LearningCore/foundation/Json.h"

namespace lc {

struct VocabularyTopic {
  std::string id;
  std::string labelVi;

  bool operator==(const VocabularyTopic&) const = default;
};

template <>
inline constexpr auto json::fieldsOf<VocabularyTopic> = std::tuple{
    json::key("id", &VocabularyTopic::id),
    json::key("labelVi", &VocabularyTopic::labelVi),
};

}  // namespace lc
