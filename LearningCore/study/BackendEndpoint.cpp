/*
 * Compares a cleaned-up view of the address with a short list of local ones, and returns a new
 * string holding either the hosted address or the caller's text.
 */
#include "LearningCore/study/BackendEndpoint.h"

#include <algorithm>
#include <array>

#include "LearningCore/foundation/Text.h"

namespace lc {
namespace {

constexpr std::array<std::string_view, 2> obsoleteEndpoints = {"http://127.0.0.1:8787",
                                                               "http://localhost:8787"};

}  // namespace

std::string BackendEndpoint::migrated(std::string_view endpoint) {
  // The trimming serves only the comparison; any other value is kept as is.
  std::string_view core = text::trimmed(endpoint);
  const auto first = core.find_first_not_of('/');
  core = first == std::string_view::npos ? std::string_view{} : core.substr(first);
  // For an empty core find_last_not_of gives npos, and npos + 1 wraps to 0, so the result stays
  // empty and matches nothing.
  core = core.substr(0, core.find_last_not_of('/') + 1);
  const bool obsolete = std::ranges::find(obsoleteEndpoints, core) != obsoleteEndpoints.end();
  return std::string(obsolete ? hostedURL : endpoint);
}

}  // namespace lc
