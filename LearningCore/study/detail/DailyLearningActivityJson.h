// The JSON form of DailyLearningActivity (DailyLearningActivity.h): its keys as the library reads
// and writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/DailyLearningActivity.h"
#include "LearningCore/study/detail/AppStateJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<DailyLearningActivity> = std::tuple{
    json::key("reviews", &DailyLearningActivity::reviews),
    json::key("recordings", &DailyLearningActivity::recordings),
};

}  // namespace lc
