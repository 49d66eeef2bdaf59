// The JSON form of AppTheme (AppTheme.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/AppTheme.h"

namespace lc {

template <>
inline constexpr auto json::enumNames<AppTheme> = appThemeRawValues;

}  // namespace lc
