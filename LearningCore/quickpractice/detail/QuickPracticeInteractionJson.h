// The JSON form of QuickPracticeInteraction (QuickPracticeInteraction.h): its keys as the library
// reads and writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/detail/CardActionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LearningCore/quickpractice/detail/WidgetStudyCardJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<QuickPracticeInteraction> = std::tuple{
    json::key("revision", &QuickPracticeInteraction::revision),
    json::key("cardID", &QuickPracticeInteraction::cardID),
    json::key("revealed", &QuickPracticeInteraction::revealed),
};

}  // namespace lc
