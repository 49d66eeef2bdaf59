// What the home screen suggests next: resume the session in progress, review
// due words, learn new words, practise freely, or pick another level, and
// with how many words. Read-only over the learner state.
#pragma once

#include <cstdint>
#include <span>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/study/AppState.h"

namespace lc {

struct NextStudyAction {
  enum class Kind { resume, due, fresh, practice, chooseLevel };

  Kind kind = Kind::practice;
  std::int64_t count = 0;      // words the action covers (words left for resume)
  std::int64_t completed = 0;  // words done in the session (resume only)
  std::int64_t total = 0;      // words in the session

  // - A session in progress: resume, with the words left, done and in all.
  // - Otherwise the session startSession would build now (on a copy; `state`
  //   is not changed): `due` when any of its words is due, else `fresh`.
  // - An empty one: `practice` when `words` has any word of the learner's
  //   level, else `chooseLevel`, all counts 0.
  [[nodiscard]] static NextStudyAction make(const AppState& state, std::span<const Word> words,
                                            Instant at, const Calendar& calendar);

  bool operator==(const NextStudyAction&) const = default;
};

}  // namespace lc
