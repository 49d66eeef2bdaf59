// A small valid phrase catalog that tests vary one field at a time.
#pragma once

#include <string>

#include "LearningCore/phrases/PhraseCatalog.h"

namespace lc::testing {

// Only the id and topic change between phrases; the rest is fixed text. The default topic matches
// the first one in makeCatalog.
inline Phrase makePhrase(std::string id, std::string topicID = "daily") {
  return Phrase{
      .id = std::move(id),
      .textEn = "Let's go",
      .meaningVi = "Chúng ta đi thôi",
      .usageVi = "Rủ bạn bè cùng đi",
      .exampleEn = "It's late, let's go.",
      .exampleVi = "Muộn rồi, đi thôi.",
      .topicID = std::move(topicID),
      .sourceLesson = "Bài 3",
  };
}

// Each phrase names a topic listed here: phrase-go takes the default "daily", phrase-way "travel".
// Rename a topic in both places.
inline PhraseCatalog makeCatalog() {
  return PhraseCatalog{
      .schemaVersion = 1,
      .topics = {{.id = "daily", .titleVi = "Hằng ngày", .subtitleVi = "Chuyện thường ngày"},
                 {.id = "travel", .titleVi = "Du lịch", .subtitleVi = "Hỏi đường"}},
      .phrases = {makePhrase("phrase-go"), makePhrase("phrase-way", "travel")},
  };
}

}  // namespace lc::testing
