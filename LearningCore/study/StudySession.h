// The words chosen for one study session, in study order, and how far the
// learner got. Only AppState::review moves the cursor.
#pragma once

#include <cstdint>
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

  // The cursor is at or past the last word (an empty session is completed
  // at once).
  [[nodiscard]] bool completed() const {
    return cursor >= static_cast<std::int64_t>(wordIDs.size());
  }

  bool operator==(const StudySession&) const = default;
};

}  // namespace lc
