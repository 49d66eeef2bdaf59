#include "LumoraWidget/QuickPracticeEntry.h"

#include <string>

#include "LumoraWidget/detail/QuickPracticeEntryJson.h"

namespace lumora {

std::string timelineJson(const QuickPracticeEntry& entry) { return lc::json::encode(entry); }

}  // namespace lumora
