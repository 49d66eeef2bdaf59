/*
 * Works on a copy of the record and leaves by one of three ways: unchanged when early, reset, or
 * advanced.
 */
#include "LearningCore/scheduling/Scheduler.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace lc {
namespace {

constexpr double secondsPerDay = 86'400;
constexpr double againDelay = 600;

}  // namespace

WordProgress Scheduler::rate(const std::optional<WordProgress>& progress, Rating rating, Instant at,
                             const Calendar& calendar) {
  // Rating early keeps the whole schedule.
  if (progress && at < progress->dueAt) return *progress;

  // The starting dueAt is a placeholder; both paths below overwrite it.
  WordProgress next = progress.value_or(WordProgress{.dueAt = at});
  switch (rating) {
    case Rating::again:
    case Rating::hard:
      next.dueAt = at + (rating == Rating::again ? againDelay : secondsPerDay);
      next.stage = 0;
      next.streak = 0;
      next.lastSuccess = std::nullopt;
      return next;
    case Rating::remembered: break;
  }

  const std::int64_t stage = std::max<std::int64_t>(next.stage, 0);
  // Keeps the index within 0 to 4: stage 9 uses rung 4 and is stored as stage 4.
  const auto rung = static_cast<std::size_t>(std::min<std::int64_t>(stage, 4));
  next.dueAt = at + static_cast<double>(reviewIntervalDays[rung]) * secondsPerDay;
  next.stage = std::min<std::int64_t>(stage, 3) + 1;
  // One counted success per calendar day.
  if (next.lastSuccess && calendar.isSameDay(*next.lastSuccess, at)) return next;
  if (next.streak < std::numeric_limits<std::int64_t>::max()) ++next.streak;
  next.lastSuccess = at;
  return next;
}

}  // namespace lc
