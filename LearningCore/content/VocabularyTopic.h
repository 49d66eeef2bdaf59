// A vocabulary topic: the group that words and reading sentences belong to.
#pragma once

#include <string>

namespace lc {

struct VocabularyTopic {
  std::string id;
  std::string labelVi;

  bool operator==(const VocabularyTopic&) const = default;
};

}  // namespace lc
