/*
 * The macro expands here, fixing the text when the library is built.
 */
#include "LearningCore/foundation/Version.h"

namespace lc {

std::string_view version() noexcept { return LEARNINGCORE_VERSION_STRING; }

}  // namespace lc
