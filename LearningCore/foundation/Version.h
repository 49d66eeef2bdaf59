// The library's version: the LEARNINGCORE_VERSION_* macros describe the
// headers a program was compiled against, version() the library it runs
// with. Pure; any thread.
#pragma once

#include <string_view>

#include "LearningCore/Config.h"

namespace lc {

// "MAJOR.MINOR.PATCH" of the linked library, for example "1.0.0".
[[nodiscard]] std::string_view version() noexcept;

}  // namespace lc
