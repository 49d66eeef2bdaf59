// The backend the host app talks to for catalogs, and the rule that moves
// learners off the obsolete local development endpoints. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "LearningCore/Config.h"

namespace lc {

struct BackendEndpoint {
  BackendEndpoint() = delete;

  // The hosted backend's HTTPS base address, without a trailing slash; set
  // when the library is configured (LearningCore/Config.h). New settings start with it.
  static constexpr std::string_view hostedURL = LEARNINGCORE_HOSTED_URL;

  // hostedURL when `endpoint`, with surrounding white space and line breaks
  // and then every leading and trailing "/" removed, is exactly
  // "http://127.0.0.1:8787" or "http://localhost:8787"; otherwise `endpoint`
  // itself, untrimmed.
  [[nodiscard]] static std::string migrated(std::string_view endpoint);
};

}  // namespace lc
