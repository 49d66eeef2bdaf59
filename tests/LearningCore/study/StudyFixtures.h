// Small builders for learner-state tests: words of a level, instants in
// Hanoi time, and the Hanoi calendar (no daylight saving, so day boundaries
// are plain 00:00 +07:00).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "LearningCore/content/Word.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"

namespace lc::testing {

inline Instant at(const char* iso) { return *parseIso8601(iso); }

inline const Calendar& hanoi() {
  static const Calendar calendar = Calendar::named("Asia/Ho_Chi_Minh");
  return calendar;
}

inline Word word(std::string id, std::string level = "A1") {
  return Word{.id = id,
              .headword = "head-" + id,
              .partOfSpeech = "noun",
              .meaningVi = "nghĩa " + id,
              .ipaUS = "/" + id + "/",
              .exampleEn = "An example.",
              .exampleVi = "Một ví dụ.",
              .topicId = "t1",
              .level = std::move(level)};
}

inline std::vector<Word> words(std::initializer_list<const char*> ids, const char* level = "A1") {
  std::vector<Word> out;
  for (const char* id : ids) out.push_back(word(id, level));
  return out;
}

}  // namespace lc::testing
