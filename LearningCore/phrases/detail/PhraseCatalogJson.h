// The JSON form of PhraseCatalog (PhraseCatalog.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/phrases/detail/PhraseJson.h"

namespace lc {

template <>
inline constexpr auto json::fieldsOf<PhraseCatalog> = std::tuple{
    json::key("schemaVersion", &PhraseCatalog::schemaVersion),
    json::key("topics", &PhraseCatalog::topics),
    json::key("phrases", &PhraseCatalog::phrases),
};

}  // namespace lc
