#include "LearningCore/scheduling/ReviewEvent.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace lc {
namespace {

constexpr double secondsPerDay = 86400;

std::int64_t distinctCount(std::vector<std::string_view>& ids) {
  std::sort(ids.begin(), ids.end());
  return std::unique(ids.begin(), ids.end()) - ids.begin();
}

}  // namespace

std::int64_t newWordCount(std::span<const ReviewEvent> log, Instant at, const Calendar& calendar) {
  return newWordCount(log, at, calendar.dayInterval(at));
}

std::int64_t newWordCount(std::span<const ReviewEvent> log, Instant at, DayInterval today) {
  // The two windows overlap almost entirely; collecting views of the ids
  // keeps this to two small allocations however long the log is.
  std::vector<std::string_view> onDay;
  std::vector<std::string_view> lastDay;
  const Instant windowStart = at - secondsPerDay;
  for (const ReviewEvent& event : log) {
    if (!event.wasNew) continue;
    if (today.contains(event.at)) onDay.push_back(event.wordID);
    if (windowStart < event.at && event.at <= at) lastDay.push_back(event.wordID);
  }
  return std::max(distinctCount(onDay), distinctCount(lastDay));
}

}  // namespace lc
