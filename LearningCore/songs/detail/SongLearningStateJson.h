// The JSON form of SongLearningState (SongLearningState.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LearningCore/scheduling/detail/ReviewEventJson.h"
#include "LearningCore/scheduling/detail/WordProgressJson.h"
#include "LearningCore/songs/SongLearningState.h"
#include "LearningCore/songs/detail/SongInsightJson.h"
#include "LearningCore/songs/detail/SongJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<SavedSongInsight> = std::tuple{
    json::key("id", &SavedSongInsight::id),
    json::key("songTitle", &SavedSongInsight::songTitle),
    json::key("insight", &SavedSongInsight::insight),
};

template <>
inline constexpr auto json::fieldsOf<SongLearningState> = std::tuple{
    json::key("savedInsights", &SongLearningState::savedInsights),
    json::key("localMediaFiles", &SongLearningState::localMediaFiles),
    json::key("progress", &SongLearningState::progress),
    json::key("reviews", &SongLearningState::reviews),
};

}  // namespace lc
