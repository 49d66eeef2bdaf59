// The JSON form of AppState (AppState.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/content/detail/WordJson.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LearningCore/scheduling/detail/ReviewEventJson.h"
#include "LearningCore/scheduling/detail/WordProgressJson.h"
#include "LearningCore/songs/detail/SongLearningStateJson.h"
#include "LearningCore/speaking/detail/SpeakingAttemptJson.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/detail/StudySessionJson.h"
#include "LearningCore/study/detail/StudySettingsJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<AppState> = std::tuple{
    json::key("schemaVersion", &AppState::schemaVersion),
    json::key("settings", &AppState::settings),
    json::key("bookmarks", &AppState::bookmarks),
    json::key("phraseBookmarks", &AppState::phraseBookmarks, json::defaulted),
    json::key("progress", &AppState::progress),
    json::key("reviews", &AppState::reviews),
    json::key("session", &AppState::session),
    json::key("attempts", &AppState::attempts),
    json::key("songLearning", &AppState::songLearning, json::defaulted),
};

}  // namespace lc
