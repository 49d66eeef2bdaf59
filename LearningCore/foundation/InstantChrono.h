// Conversions between lc::Instant and std::chrono's system clock. An Instant
// counts seconds from 2001-01-01T00:00:00Z in a double; system_clock counts
// from the Unix epoch in whole ticks (nanoseconds with g++ and clang's
// libstdc++). A time point converts exactly up to the double's precision
// (under a microsecond for dates in this century); an Instant converts to
// the nearest tick, and must lie within the clock's range (the years 1678 to
// 2261 with nanosecond ticks). Kept apart from Instant.h so that the
// library's headers need no <chrono>.
#pragma once

#include <chrono>

#include "LearningCore/foundation/Instant.h"

namespace lc {

// Any system-clock time point (std::chrono::sys_seconds, sys_days,
// system_clock::now()...).
template <class Duration>
[[nodiscard]] constexpr Instant toInstant(std::chrono::sys_time<Duration> at) {
  const std::chrono::duration<double> sinceUnixEpoch = at.time_since_epoch();
  return Instant::fromUnixSeconds(sinceUnixEpoch.count());
}

// The system-clock time point nearest to `instant`.
[[nodiscard]] constexpr std::chrono::system_clock::time_point toTimePoint(Instant instant) {
  const std::chrono::duration<double> sinceUnixEpoch(instant.unixSeconds());
  return std::chrono::system_clock::time_point(
      std::chrono::round<std::chrono::system_clock::duration>(sinceUnixEpoch));
}

}  // namespace lc
