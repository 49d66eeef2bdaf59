// Song insights the learner saved for review, their scheduling records and
// review log, and the host app's map of downloaded media files. Part of the
// learner state; a plain value that its holder serialises. Saved insights
// are reviewed with the same rule as words (Scheduler).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/scheduling/Rating.h"
#include "LearningCore/scheduling/ReviewEvent.h"
#include "LearningCore/scheduling/WordProgress.h"
#include "LearningCore/songs/Song.h"
#include "LearningCore/songs/SongInsight.h"

namespace lc {

// A copy of one song insight as it was when the learner saved it.
struct SavedSongInsight {
  std::string id;         // song id, ":", insight id; unique within the state
  std::string songTitle;  // the song's title when saved
  SongInsight insight;

  bool operator==(const SavedSongInsight&) const = default;
};

struct SongLearningState {
  std::vector<SavedSongInsight> savedInsights;         // in the order saved
  std::map<std::string, std::string> localMediaFiles;  // the host app's; never read here
  std::map<std::string, WordProgress> progress;        // by saved insight id
  std::vector<ReviewEvent> reviews;                    // wordID is a saved insight id

  // Saves a copy of `insight` of `song` as "song.id:insight.id". Declines
  // (false, nothing changed) when `song.insights` holds no insight equal to
  // `insight`, or when that id is saved already (the first copy stays).
  bool save(const SongInsight& insight, const Song& song);

  // Rates the saved insight `id`, logging the review as "reviewID:id".
  // Declines (false, nothing changed) when `id` is not saved, when that
  // review was already applied, or when the insight is not due yet
  // (dueAt later than `at`). Otherwise stores Scheduler::rate's record and
  // appends the event (wasNew: no record before; wasDue: a record before).
  bool rate(std::string_view id, Rating rating, std::string_view reviewID, Instant at,
            const Calendar& calendar);
};

}  // namespace lc
