// quivo study progress: the learner's progress report over a window of days,
// as the library's JSON or as lines for people.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/progress/ProgressReport.h"
#include "LearningCore/progress/detail/ProgressReportJson.h"
#include "LearningCore/study/StateRepository.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

// Defines the progress subcommand and runs it. Parsed options become an instant and a calendar,
// the state file is loaded, and one report is made from the three; that report is then printed
// either as lines of text or as JSON. CLI11 writes into the options struct while parsing, and the
// callback reads the same struct once parsing is done. The text form adds up its own totals from
// the report's days, forecast and weeks, while the JSON form encodes the report as it stands.
struct ProgressCommandOptions {
  std::string state;
  int days = lc::ProgressOptions::defaultDays;
  AtOption at;
  TimeZoneOption timeZone;
  FormatOption format;
};

// The rate is a fraction: 0.756 becomes 75.6, rounds to 76 and prints as 76%. A missing rate
// prints as a dash, which keeps "nothing to measure" apart from a real 0%.
std::string percent(const std::optional<double>& rate) {
  if (!rate) return "-";
  return std::to_string(static_cast<int>(std::lround(*rate * 100))) + "%";
}

// Unlike percent, the value is not scaled: 82.5 prints as 83, since lround takes halves away from
// zero.
std::string score(const std::optional<double>& value) {
  return value ? std::to_string(static_cast<int>(std::lround(*value))) : "-";
}

// The report must hold at least one day, and each speaking trend at least one week, because back()
// is called on both without a test.
std::string textOf(const lc::ProgressReport& report) {
  std::int64_t reviews = 0;
  std::int64_t remembered = 0;
  std::int64_t newWords = 0;
  std::int64_t activeDays = 0;
  for (const lc::ProgressDay& day : report.days) {
    // Reviews are the sum of the three outcomes: 2 again, 1 hard and 5 remembered make 8 reviews,
    // 5 of them remembered. Insight reviews and new words stay out of this sum.
    const std::int64_t given = day.again + day.hard + day.remembered;
    reviews += given;
    remembered += day.remembered;
    newWords += day.newWords;
    // A day with new words but no review does not count as active.
    activeDays += given > 0 ? 1 : 0;
  }
  // Today is read from the end of the list, so the days have to run from oldest to newest.
  const lc::ProgressDay& today = report.days.back();
  std::string out;
  out += "Progress on " + report.today + " over " + std::to_string(report.days.size()) +
         " days\n";
  out += "  reviews: " + std::to_string(reviews) + " (" + std::to_string(remembered) +
         " remembered) on " + std::to_string(activeDays) + " days; new words: " +
         std::to_string(newWords) + "\n";
  out += "  today: " + std::to_string(today.again + today.hard + today.remembered) +
         " reviews, " + std::to_string(today.newWords) + " new words, " +
         std::to_string(today.insightReviews) + " insight reviews, " +
         std::to_string(today.recordings) + " recordings\n";
  const auto streak = [](const lc::ProgressStreak& s) {
    return std::to_string(s.current) + " days (longest " + std::to_string(s.longest) + ")";
  };
  out += "  review streak: " + streak(report.streaks.reviewDays) + "\n";
  out += "  goal streak (" + std::to_string(report.dailyGoal) +
         " new words a day): " + streak(report.streaks.goalDays) + "\n";
  out += "  due:";
  // Prints at most seven days, fewer when the forecast is shorter. The template argument is
  // spelled out because 7 and size() differ in type.
  for (std::size_t i = 0; i < std::min<std::size_t>(7, report.forecast.size()); ++i) {
    // Cuts the year and its dash: 2025-03-09 prints as 03-09. substr throws if the date has fewer
    // than five characters.
    out += " " + report.forecast[i].date.substr(5) + " " + std::to_string(report.forecast[i].due);
  }
  std::int64_t month = 0;
  // Sums the whole forecast, including the days printed just above. The 30 in the label is fixed
  // text and does not follow the forecast's length.
  for (const lc::ForecastDay& day : report.forecast) month += day.due;
  out += "; 30 days: " + std::to_string(month) + "\n";
  out += "  stages:";
  for (const lc::StageCount& stage : report.stages) {
    out += " " + std::to_string(stage.stage) + ":" + std::to_string(stage.words);
  }
  out += "; mastered " + std::to_string(report.mastered) + "\n";
  out += "  retention (" + std::to_string(report.retention.days) +
         " days): " + percent(report.retention.rate) + " of " +
         std::to_string(report.retention.due) + " due reviews;";
  for (const lc::RetentionBucket& bucket : report.retention.buckets) {
    // A bucket without an upper end is open: 1 to 6 prints as 1-6d, while 30 with no end prints as
    // 30+d.
    out += " " + std::to_string(bucket.fromDays) +
           (bucket.toDays ? "-" + std::to_string(*bucket.toDays) : std::string("+")) + "d " +
           percent(bucket.rate);
  }
  out += "\n";
  const std::int64_t attempts =
      std::accumulate(report.speaking.weeks.begin(), report.speaking.weeks.end(), std::int64_t{0},
                      [](std::int64_t sum, const lc::SpeakingWeek& w) { return sum + w.attempts; });
  out += "  speaking: " + std::to_string(attempts) + " attempts\n";
  for (const lc::ScoreTrend& trend : report.speaking.trends) {
    const lc::ScorePoint& last = trend.weeks.back();
    out += "    " + trend.mode + ": week of " + last.weekStart + " accuracy " +
           score(last.accuracy) + ", fluency " + score(last.fluency) + ", completeness " +
           score(last.completeness) + " (" + std::to_string(trend.weeks.size()) +
           " weeks assessed)\n";
  }
  return out;
}

void progress(const ProgressCommandOptions& options) {
  // Instant and calendar are resolved first, so a bad time zone is reported before the state file
  // is read.
  const lc::Instant at = options.at.resolve();
  const lc::Calendar calendar = options.timeZone.resolve();
  const lc::AppState state = lc::StateRepository(options.state).load();
  const lc::ProgressReport report =
      lc::ProgressReport::make(state, at, calendar, {.days = options.days});
  if (options.format.text()) {
    printText(textOf(report));
  } else {
    printJson(lc::json::encode(report));
  }
}

}  // namespace

void addStudyProgressCommand(CLI::App& study) {
  // Shared ownership is needed because parsing happens after this function has returned: the
  // options bound below and the callback both still use the struct then.
  auto options = std::make_shared<ProgressCommandOptions>();
  CLI::App* command = study.add_subcommand(
      "progress", "The progress report: history, streaks, forecast, retention, speaking");
  command->add_option("--state", options->state, "learner state file")->required();
  // The lower bound of 1 matters to textOf, which reads the last day of the window.
  addIntegerOption(*command, "--days", options->days,
                   "days of history, today included (default 365, at most 3660)")
      ->check(CLI::Range(1, lc::ProgressOptions::maxDays));
  options->at.addTo(*command);
  options->timeZone.addTo(*command);
  options->format.addTo(*command);
  command->callback([options] { progress(*options); });
}

}  // namespace quivo
