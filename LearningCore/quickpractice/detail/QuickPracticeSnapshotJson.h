// The JSON form of QuickPracticeSnapshot (QuickPracticeSnapshot.h): its keys as the library reads
// and writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/WidgetStudyCardJson.h"
#include "LearningCore/scheduling/detail/ReviewEventJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<QuickPracticeSnapshot> = std::tuple{
    json::key("schemaVersion", &QuickPracticeSnapshot::schemaVersion),
    json::key("revision", &QuickPracticeSnapshot::revision),
    json::key("updatedAt", &QuickPracticeSnapshot::updatedAt),
    json::key("cards", &QuickPracticeSnapshot::cards),
    json::key("dueDates", &QuickPracticeSnapshot::dueDates),
    json::key("dailyGoal", &QuickPracticeSnapshot::dailyGoal),
    json::key("recentNewReviews", &QuickPracticeSnapshot::recentNewReviews),
};

}  // namespace lc
