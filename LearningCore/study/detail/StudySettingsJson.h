// The JSON form of StudySettings (StudySettings.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/StudySettings.h"
#include "LearningCore/study/detail/AppThemeJson.h"

namespace lc {

template <>
struct json::Coder<StudySettings> {
  static StudySettings read(Element element);
  static void write(Writer& writer, const StudySettings& settings);
};

}  // namespace lc
