// What the learner has done and what lies ahead, for a statistics screen: a
// read-only report over the learner state at an instant, with the days of
// the calendar passed in. Dates are the calendar's own ("2026-12-15"); the
// report holds no instants. A plain value; building it changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/study/AppState.h"

namespace lc {

// One day of the window. Entries stamped after the report's instant are not
// counted.
struct ProgressDay {
  std::string date;        // "YYYY-MM-DD"
  std::int64_t again = 0;  // word reviews by rating
  std::int64_t hard = 0;
  std::int64_t remembered = 0;
  std::int64_t newWords = 0;        // distinct words reviewed for the first time
  std::int64_t insightReviews = 0;  // reviews of saved song insights
  std::int64_t recordings = 0;      // distinct speaking attempts created
  bool operator==(const ProgressDay&) const = default;
};

// A run of qualifying days. `current` ends today when today qualifies, else
// yesterday (a run stays current until the day after it ends is over).
struct ProgressStreak {
  std::int64_t current = 0;
  std::int64_t longest = 0;
  bool operator==(const ProgressStreak&) const = default;
};

struct ProgressStreaks {
  ProgressStreak reviewDays;  // days with at least one word review
  ProgressStreak goalDays;    // days with at least `dailyGoal` new words
  bool operator==(const ProgressStreaks&) const = default;
};

// Words whose scheduling record falls due on `date`; today also holds every
// overdue word.
struct ForecastDay {
  std::string date;
  std::int64_t due = 0;
  bool operator==(const ForecastDay&) const = default;
};

// Words at one rung of the interval ladder (stored stages outside 0...4
// count at the nearest rung).
struct StageCount {
  std::int64_t stage = 0;
  std::int64_t words = 0;
  bool operator==(const StageCount&) const = default;
};

// Reviews of words that were due and had been reviewed before, and how many
// of them were rated remembered. A bucket holds those whose previous review
// of the same word lay `fromDays` to `toDays` whole days earlier (no upper
// end for the last); `rate` is remembered / due, absent when nothing was due.
struct RetentionBucket {
  std::int64_t fromDays = 0;
  std::optional<std::int64_t> toDays = std::nullopt;
  std::int64_t due = 0;
  std::int64_t remembered = 0;
  std::optional<double> rate = std::nullopt;
  bool operator==(const RetentionBucket&) const = default;
};

// Over the last `days` days, today included. The overall counts also hold
// due reviews whose previous review is not in the log.
struct ProgressRetention {
  std::int64_t days = 0;
  std::int64_t due = 0;
  std::int64_t remembered = 0;
  std::optional<double> rate = std::nullopt;
  std::vector<RetentionBucket> buckets;
  bool operator==(const ProgressRetention&) const = default;
};

// A week starts on Monday; `weekStart` is that Monday's date.
struct SpeakingWeek {
  std::string weekStart;
  std::int64_t attempts = 0;  // distinct attempts created that week
  bool operator==(const SpeakingWeek&) const = default;
};

// The mean scores of the assessed attempts (those with a result) of one
// week; a mean is absent when no result of the week carries that score.
struct ScorePoint {
  std::string weekStart;
  std::int64_t assessed = 0;
  std::optional<double> accuracy = std::nullopt;
  std::optional<double> fluency = std::nullopt;
  std::optional<double> completeness = std::nullopt;
  bool operator==(const ScorePoint&) const = default;
};

// One exercise kind (the attempts' `mode`): the weeks with assessed
// attempts, oldest first.
struct ScoreTrend {
  std::string mode;
  std::vector<ScorePoint> weeks;
  bool operator==(const ScoreTrend&) const = default;
};

// Every week that meets the window, oldest first; trends by mode, in
// ascending order of the mode's text.
struct SpeakingProgress {
  std::vector<SpeakingWeek> weeks;
  std::vector<ScoreTrend> trends;
  bool operator==(const SpeakingProgress&) const = default;
};

struct ProgressOptions {
  static constexpr int defaultDays = 365;
  static constexpr int maxDays = 3660;
  int days = defaultDays;  // the window, today included: 1...maxDays
};

struct ProgressReport {
  static constexpr int forecastDays = 30;
  static constexpr int retentionDays = 30;
  // The longest streak looks this far back at most (or over the window when
  // longer), which bounds the cost of a report whatever the log holds.
  static constexpr int streakHistoryDays = 3660;

  std::string today;
  std::int64_t dailyGoal = 0;     // the learner's setting, which goal days are measured by
  std::vector<ProgressDay> days;  // the window, oldest first, ending today
  ProgressStreaks streaks;
  std::vector<ForecastDay> forecast;  // forecastDays days from today
  std::vector<StageCount> stages;     // stages 0...4
  std::int64_t mastered = 0;          // words whose record isMastered
  ProgressRetention retention;
  SpeakingProgress speaking;

  // Throws std::invalid_argument when options.days is outside 1...maxDays.
  [[nodiscard]] static ProgressReport make(const AppState& state, Instant at,
                                           const Calendar& calendar, ProgressOptions options = {});

  bool operator==(const ProgressReport&) const = default;
};

}  // namespace lc
