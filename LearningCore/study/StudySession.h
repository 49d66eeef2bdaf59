// The words chosen for one study session, in study order, and how far the
// learner got. Only AppState::review moves the cursor.
//
// The cursor is signed, as in the stored document ("cursor": N). A loaded
// state keeps it within 0...wordIDs.size() (StateRepository refuses any
// other), but one set in memory may lie outside, and the next action's
// counts follow it as it is ("count 12, completed -2" for -2). The words are
// indexed by size_t: currentIndex() and wordCount() are the conversions
// between the two, so no caller casts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Uuid.h"

namespace lc {

struct StudySession {
  std::string id;                    // an upper-case UUID
  std::vector<std::string> wordIDs;  // in study order
  std::int64_t cursor = 0;           // index of the next word to study

  // A new session over `wordIDs`: a fresh UUID as id, cursor 0.
  [[nodiscard]] static StudySession make(std::vector<std::string> wordIDs) {
    return StudySession{.id = makeUuidString(), .wordIDs = std::move(wordIDs), .cursor = 0};
  }

  // How many words the session holds, in the cursor's type.
  [[nodiscard]] std::int64_t wordCount() const { return static_cast<std::int64_t>(wordIDs.size()); }

  // The cursor is at or past the last word (an empty session is completed
  // at once).
  [[nodiscard]] bool completed() const { return cursor >= wordCount(); }

  // The index in wordIDs of the word at the cursor; nothing when the cursor
  // is before the first word or the session is completed.
  [[nodiscard]] std::optional<std::size_t> currentIndex() const {
    if (cursor < 0 || completed()) return std::nullopt;
    return static_cast<std::size_t>(cursor);
  }

  bool operator==(const StudySession&) const = default;
};

}  // namespace lc
