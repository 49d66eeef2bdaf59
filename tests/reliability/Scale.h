// How hard the reliability tests push: a short run by default, the long one
// when the build enables LEARNINGCORE_LONG_TESTS.
#pragma once

namespace lc::testing {

#ifdef LEARNINGCORE_LONG_TESTS
inline constexpr bool longRun = true;
#else
inline constexpr bool longRun = false;
#endif

// `short` in the default run, `full` in the long one.
constexpr int scaled(int shortRun, int full) { return longRun ? full : shortRun; }

}  // namespace lc::testing
