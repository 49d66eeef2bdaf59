/*
 * Counts the day's reviews and recordings with one shared helper, which takes a small lambda to
 * read the time from each kind of entry. Both counts use the same day interval, computed once from
 * the calendar.
 */
#include "LearningCore/study/DailyLearningActivity.h"

#include <string_view>
#include <unordered_set>

namespace lc {
namespace {

// Distinct ids among `entries` stamped on `today` and not after `at`.
template <class Entries, class Stamp>
std::int64_t distinctToday(const Entries& entries, Stamp stamp, DayInterval today, Instant at) {
  // The set holds views into the ids of `entries`, not copies, so it must not outlive them;
  // repeated ids collapse into one.
  std::unordered_set<std::string_view> ids;
  for (const auto& entry : entries) {
    const Instant when = stamp(entry);
    if (when <= at && today.contains(when)) ids.insert(entry.id);
  }
  return static_cast<std::int64_t>(ids.size());
}

}  // namespace

DailyLearningActivity DailyLearningActivity::make(const AppState& state, Instant at,
                                                  const Calendar& calendar) {
  const DayInterval today = calendar.dayInterval(at);
  return {
      .reviews = distinctToday(
          state.reviews, [](const ReviewEvent& e) { return e.at; }, today, at),
      .recordings = distinctToday(
          state.attempts, [](const SpeakingAttempt& a) { return a.createdAt; }, today, at),
  };
}

}  // namespace lc
