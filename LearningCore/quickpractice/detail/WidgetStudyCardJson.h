// The JSON form of WidgetStudyCard (WidgetStudyCard.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<WidgetStudyCard> = std::tuple{
    json::key("id", &WidgetStudyCard::id),
    json::key("wordID", &WidgetStudyCard::wordID),
    json::key("term", &WidgetStudyCard::term),
    json::key("meaningVi", &WidgetStudyCard::meaningVi),
    json::key("subtitle", &WidgetStudyCard::subtitle),
    json::key("dueAt", &WidgetStudyCard::dueAt),
};

}  // namespace lc
