/*
 * Builds the progress report by projecting the learner's logs onto one row of consecutive calendar
 * days. make sizes a DayTable, turns each log entry's instant into an index in it, and tallies
 * reviews, new words, insight reviews and recordings in arrays that share that index. The window,
 * streaks, retention, weekly scores and forecast are then read out of these tallies. The maps and
 * pair lists hold string views into the AppState, so the state must stay unchanged while make
 * runs.
 */
#include "LearningCore/progress/ProgressReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lc {
namespace {

// Zero padding gives a fixed-width form, so 5 March 2026 becomes "2026-03-05"; snprintf cuts off
// what would not fit the buffer.
std::string dateText(const CalendarDay& day) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", day.year, day.month, day.day);
  return text.data();
}

// 0 for Monday ... 6 for Sunday, from the civil date (proleptic Gregorian).
int weekdayFromMonday(const CalendarDay& day) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day is the last day of its year.
  std::int64_t year = day.year - (day.month <= 2 ? 1 : 0);
  // Integer division truncates toward zero; subtracting 399 first turns it into a floor for
  // negative years, which keeps yearOfEra within 0...399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // The fraction gives the days before each month counted from March: for 15 December the month is
  // 9, (153 * 9 + 2) / 5 = 275, and the day of the year is 275 + 15 - 1 = 289.
  const std::int64_t dayOfYear =
      (153 * (day.month + (day.month > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t sinceEpoch = era * 146097 + dayOfEra - 719468;  // 1970-01-01 was a Thursday
  // Adding 7 lifts a negative remainder and adding 3 places the epoch day on Thursday: day 0 gives
  // 10 % 7 = 3, and the day before gives (-1 + 10) % 7 = 2, a Wednesday.
  return static_cast<int>(((sinceEpoch % 7) + 7 + 3) % 7);
}

// An empty whole has no ratio, so the result is absent rather than a division by zero; 3 of 4
// gives 0.75.
std::optional<double> share(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return std::nullopt;
  return static_cast<double>(part) / static_cast<double>(whole);
}

// The days of one report, looked up by instant: every boundary is computed
// once, and an instant finds its day by binary search.
class DayTable {
 public:
  // `days` must not be empty, since the end of its last day closes the table. That makes one more
  // start than there are days.
  DayTable(std::vector<CalendarDay> days) : days_(std::move(days)) {
    starts_.reserve(days_.size() + 1);
    for (const CalendarDay& day : days_) starts_.push_back(day.interval.start);
    starts_.push_back(days_.back().interval.end);
  }

  // The index of the day holding `at`, or -1 outside the table (a NaN too).
  [[nodiscard]] int find(Instant at) const {
    // Written as a negated range test because comparisons with NaN are false, so a NaN also ends
    // up here.
    if (!(starts_.front() <= at && at < starts_.back())) return -1;
    // upper_bound finds the first start later than `at`, and the day before it holds the instant.
    // An instant exactly on a boundary therefore belongs to the day that begins there.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
    return static_cast<int>(std::distance(starts_.begin(), after)) - 1;
  }
  [[nodiscard]] const CalendarDay& operator[](int index) const {
    return days_[static_cast<std::size_t>(index)];
  }
  // `index` may be one past the last day, which yields the end of the table.
  [[nodiscard]] Instant start(int index) const { return starts_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<CalendarDay> days_;
  std::vector<Instant> starts_;  // each day's start, then the last day's end
};

// Distinct (day, id) pairs counted per day.
void countDistinct(std::vector<std::pair<int, std::string_view>>& seen,
                   std::vector<std::int64_t>& perDay) {
  // unique drops only neighbouring duplicates, so the sort must come first. A word listed twice on
  // one day counts once, but on two different days it counts once for each.
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (const auto& [day, id] : seen) ++perDay[static_cast<std::size_t>(day)];
}

// Expects an entry for each day from 0 to `today`. With {yes, yes, no, yes, yes, no} and today =
// 5, longest is 2 and current is 2, counted back from day 4.
ProgressStreak streakOf(const std::vector<bool>& qualifies, int today) {
  ProgressStreak streak;
  std::int64_t run = 0;
  for (int day = 0; day <= today; ++day) {
    run = qualifies[static_cast<std::size_t>(day)] ? run + 1 : 0;
    streak.longest = std::max(streak.longest, run);
  }
  // A run that ended yesterday is still current: today may yet extend it.
  int last = qualifies[static_cast<std::size_t>(today)] ? today : today - 1;
  while (last >= 0 && qualifies[static_cast<std::size_t>(last)]) {
    ++streak.current;
    --last;
  }
  return streak;
}

// Whole days since the previous review of a word, bucketed as the interval
// ladder spaces reviews (1, 3, 7, 14 and 30 days).
struct BucketBounds {
  std::int64_t from;
  std::optional<std::int64_t> to;
};
// The search in make reads only `from` and relies on ascending order with a first bound of 0; `to`
// is just reported, so both ends must be changed together.
constexpr std::array<BucketBounds, 5> retentionBuckets = {{
    {0, 1},
    {2, 6},
    {7, 13},
    {14, 29},
    {30, std::nullopt},
}};

// One week's totals for one mode, indexed 0 accuracy, 1 fluency, 2 completeness. Each score has
// its own count because a result may lack some of them.
struct ScoreSums {
  std::int64_t assessed = 0;
  std::array<double, 3> sum{};
  std::array<std::int64_t, 3> count{};
};

std::optional<double> meanOf(const ScoreSums& sums, std::size_t score) {
  if (sums.count[score] == 0) return std::nullopt;
  return sums.sum[score] / static_cast<double>(sums.count[score]);
}

}  // namespace

ProgressReport ProgressReport::make(const AppState& state, Instant at, const Calendar& calendar,
                                    ProgressOptions options) {
  // Checked before the window is used, because its length sets the size of the table and of the
  // per-day arrays.
  if (options.days < 1 || options.days > ProgressOptions::maxDays) {
    throw std::invalid_argument("the progress window must be 1 to " +
                                std::to_string(ProgressOptions::maxDays) + " days");
  }
  // One table of days holds the streak history, the window with the Monday
  // before it, and the forecast. Its index `today` is the day of `at`.
  const int history = std::max(options.days - 1 + 6, streakHistoryDays);
  // The Monday that opens the first week can lie up to 6 days before the window, so the table
  // reaches at least that much further back than the window's first day.
  int reach = options.days - 1 + 6;
  for (const ReviewEvent& event : state.reviews) {
    // The extra day covers calendar days that are not exactly 86,400 seconds long: a review 10.2
    // days old asks for 11 + 1 = 12 days.
    const double back = std::ceil((at - event.at) / 86'400.0) + 1;
    // The cap is compared while the value is still a double, so a very old instant is never
    // converted to an int that cannot hold it. Reviews after `at` give small values and leave the
    // reach alone.
    if (back > reach) reach = back >= history ? history : static_cast<int>(back);
  }
  const int today = reach;
  const DayTable table(calendar.days(at, -reach, reach + forecastDays));
  // Both ends count: a 7-day window with today at index 20 starts at index 14.
  const int windowStart = today - options.days + 1;

  ProgressReport report;
  report.today = dateText(table[today]);
  report.dailyGoal = state.settings.dailyGoal;

  // Word reviews: ratings per day, new words per day, and retention.
  const auto dayCount = static_cast<std::size_t>(today + 1);
  std::vector<std::array<std::int64_t, 3>> ratings(dayCount);
  std::vector<std::pair<int, std::string_view>> newWordDays;
  std::unordered_map<std::string_view, Instant> lastReview;
  lastReview.reserve(state.progress.size());
  const int retentionStart = today - retentionDays + 1;
  std::array<std::int64_t, retentionBuckets.size()> bucketDue{};
  std::array<std::int64_t, retentionBuckets.size()> bucketRemembered{};
  for (const ReviewEvent& event : state.reviews) {
    // The negated form also skips an instant that is NaN.
    if (!(event.at <= at)) continue;
    // Runs before the day lookup so that a review older than the table still serves as the
    // previous review of a later one. "Previous" means the preceding entry in log order.
    const auto [previous, first] = lastReview.try_emplace(event.wordID, event.at);
    const std::optional<Instant> before =
        first ? std::nullopt : std::optional<Instant>(std::exchange(previous->second, event.at));
    const int day = table.find(event.at);
    if (day < 0) continue;
    // The rating's numeric value is the column, so the three ratings must map to 0...2.
    ++ratings[static_cast<std::size_t>(day)][static_cast<std::size_t>(event.rating)];
    if (event.wasNew) newWordDays.emplace_back(day, event.wordID);
    if (day < retentionStart || !event.wasDue || event.wasNew) continue;
    const bool remembered = event.rating == Rating::remembered;
    ++report.retention.due;
    report.retention.remembered += remembered ? 1 : 0;
    // Without an earlier review there is no interval to measure, and a preceding entry stamped
    // later would give a negative one; such a review stays in the overall counts only.
    if (!before || *before > event.at) continue;
    // Kept as a double: a hand-edited log may hold instants far apart.
    const double elapsed = std::floor((event.at - *before) / 86'400.0);
    // Goes from the longest interval down and stops at the first lower bound reached: 10 days
    // fails 30 and 14, then matches 7. As elapsed is never negative here, the bucket starting at 0
    // catches the rest.
    for (std::size_t b = retentionBuckets.size(); b-- > 0;) {
      if (elapsed >= static_cast<double>(retentionBuckets[b].from)) {
        ++bucketDue[b];
        bucketRemembered[b] += remembered ? 1 : 0;
        break;
      }
    }
  }
  std::vector<std::int64_t> newWords(dayCount);
  countDistinct(newWordDays, newWords);

  std::vector<std::int64_t> insightReviews(dayCount);
  for (const ReviewEvent& event : state.songLearning.reviews) {
    if (!(event.at <= at)) continue;
    if (const int day = table.find(event.at); day >= 0) {
      ++insightReviews[static_cast<std::size_t>(day)];
    }
  }

  // Speaking: recordings per day, attempts and mean scores per week.
  const int firstMonday = windowStart - weekdayFromMonday(table[windowStart]);
  // Valid only from firstMonday on, since division would round the few days before it into week 0
  // as well. With firstMonday = 11 and today = 20, today is in week 1 and there are two weeks.
  const auto weekOf = [&](int day) { return (day - firstMonday) / 7; };
  const int weekCount = weekOf(today) + 1;
  std::vector<std::pair<int, std::string_view>> recordingDays;
  std::map<std::string_view, std::vector<ScoreSums>> byMode;
  for (const SpeakingAttempt& attempt : state.attempts) {
    if (!(attempt.createdAt <= at)) continue;
    const int day = table.find(attempt.createdAt);
    // firstMonday is never negative thanks to the reach, so this also drops the -1 of an instant
    // outside the table.
    if (day < firstMonday) continue;
    // Noted before the result check, so attempts without a result still count as recordings.
    recordingDays.emplace_back(day, attempt.id);
    if (!attempt.result) continue;
    auto& weeks = byMode[attempt.mode];
    // Every mode gets a slot for each week, so the same week index works for all modes; after the
    // first attempt of a mode this changes nothing.
    weeks.resize(static_cast<std::size_t>(weekCount));
    ScoreSums& sums = weeks[static_cast<std::size_t>(weekOf(day))];
    ++sums.assessed;
    const std::array<std::optional<double>, 3> scores = {
        attempt.result->accuracy, attempt.result->fluency, attempt.result->completeness};
    for (std::size_t s = 0; s < scores.size(); ++s) {
      if (!scores[s]) continue;
      sums.sum[s] += *scores[s];
      ++sums.count[s];
    }
  }
  std::vector<std::int64_t> recordings(dayCount);
  countDistinct(recordingDays, recordings);

  for (int day = windowStart; day <= today; ++day) {
    const auto i = static_cast<std::size_t>(day);
    report.days.push_back({
        .date = dateText(table[day]),
        .again = ratings[i][static_cast<std::size_t>(Rating::again)],
        .hard = ratings[i][static_cast<std::size_t>(Rating::hard)],
        .remembered = ratings[i][static_cast<std::size_t>(Rating::remembered)],
        .newWords = newWords[i],
        .insightReviews = insightReviews[i],
        .recordings = recordings[i],
    });
  }

  // Streaks use the whole table up to today, not just the window, so a run may begin before the
  // window's first day.
  std::vector<bool> reviewed(dayCount);
  std::vector<bool> metGoal(dayCount);
  for (std::size_t i = 0; i < dayCount; ++i) {
    reviewed[i] = ratings[i][0] + ratings[i][1] + ratings[i][2] > 0;
    // The first test keeps a daily goal of 0 from turning days without new words into goal days.
    metGoal[i] = newWords[i] > 0 && newWords[i] >= state.settings.dailyGoal;
  }
  report.streaks = {.reviewDays = streakOf(reviewed, today), .goalDays = streakOf(metGoal, today)};

  // Forecast and stages from the scheduling records.
  std::vector<std::int64_t> due(static_cast<std::size_t>(forecastDays));
  std::array<std::int64_t, 5> stages{};
  const Instant todayEnds = table.start(today + 1);
  for (const auto& [word, progress] : state.progress) {
    // Clamped before it is used as an index: a stored stage of 7 counts at 4, and -2 at 0.
    ++stages[static_cast<std::size_t>(std::clamp<std::int64_t>(progress.stage, 0, 4))];
    report.mastered += progress.isMastered() ? 1 : 0;
    // Compared with the end of today rather than looked up, so words overdue since before the
    // table began are counted too.
    if (progress.dueAt < todayEnds) {
      ++due[0];
    } else if (const int day = table.find(progress.dueAt); day > today) {
      // Slot 0 is today, so a word due tomorrow lands in slot 1. One due beyond the table has no
      // index and is left out of the forecast, though it still counts in its stage.
      ++due[static_cast<std::size_t>(day - today)];
    }
  }
  for (int i = 0; i < forecastDays; ++i) {
    report.forecast.push_back(
        {.date = dateText(table[today + i]), .due = due[static_cast<std::size_t>(i)]});
  }
  for (std::size_t stage = 0; stage < stages.size(); ++stage) {
    report.stages.push_back({.stage = static_cast<std::int64_t>(stage), .words = stages[stage]});
  }

  report.retention.days = retentionDays;
  report.retention.rate = share(report.retention.remembered, report.retention.due);
  for (std::size_t b = 0; b < retentionBuckets.size(); ++b) {
    report.retention.buckets.push_back({
        .fromDays = retentionBuckets[b].from,
        .toDays = retentionBuckets[b].to,
        .due = bucketDue[b],
        .remembered = bucketRemembered[b],
        .rate = share(bucketRemembered[b], bucketDue[b]),
    });
  }

  std::vector<std::int64_t> weekAttempts(static_cast<std::size_t>(weekCount));
  for (int day = firstMonday; day <= today; ++day) {
    // Starts at firstMonday, so the first week includes its days before the window.
    weekAttempts[static_cast<std::size_t>(weekOf(day))] +=
        recordings[static_cast<std::size_t>(day)];
  }
  for (int week = 0; week < weekCount; ++week) {
    report.speaking.weeks.push_back({.weekStart = dateText(table[firstMonday + week * 7]),
                                     .attempts = weekAttempts[static_cast<std::size_t>(week)]});
  }
  for (const auto& [mode, weeks] : byMode) {
    ScoreTrend trend{.mode = std::string(mode)};
    for (int week = 0; week < weekCount; ++week) {
      const ScoreSums& sums = weeks[static_cast<std::size_t>(week)];
      // A week without assessed attempts gets no point, so a trend can have fewer weeks than
      // speaking.weeks.
      if (sums.assessed == 0) continue;
      // Takes the date from report.speaking.weeks, which must therefore be filled before the
      // trends.
      trend.weeks.push_back(
          {.weekStart = report.speaking.weeks[static_cast<std::size_t>(week)].weekStart,
           .assessed = sums.assessed,
           .accuracy = meanOf(sums, 0),
           .fluency = meanOf(sums, 1),
           .completeness = meanOf(sums, 2)});
    }
    report.speaking.trends.push_back(std::move(trend));
  }
  return report;
}

}  // namespace lc
