// The progress report of a learner with five years of daily study (50,000
// word reviews, 5,000 words, 500 speaking attempts) against a bare simdjson
// parse of the same state's bytes: the report should cost less than reading
// the state it is built from.
#include <benchmark/benchmark.h>

#include <string>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/progress/ProgressReport.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "bench/Inputs.h"
#include "bench/Support.h"

namespace bench {
namespace {

constexpr double fiveYears = 1'826 * 86'400.0;

struct FiveYearState {
  lc::AppState state;
  simdjson::padded_string padded;
};

// The heavy learner's reviews spread evenly over five years, so that every
// day of the history has some.
const FiveYearState& fiveYearState() {
  static const FiveYearState made = [] {
    FiveYearState input;
    input.state = heavyLearnerState(50'000);
    const double step = fiveYears / static_cast<double>(input.state.reviews.size());
    for (std::size_t i = 0; i < input.state.reviews.size(); ++i) {
      input.state.reviews[i].at = benchNow - fiveYears + static_cast<double>(i) * step;
    }
    input.padded = simdjson::padded_string(lc::json::encode(input.state));
    return input;
  }();
  return made;
}

void progressReport(benchmark::State& state) {
  const FiveYearState& input = fiveYearState();
  const lc::Calendar calendar = lc::Calendar::named(benchTimeZone);
  for (auto _ : state) {
    lc::ProgressReport report = lc::ProgressReport::make(input.state, benchNow, calendar);
    benchmark::DoNotOptimize(report);
  }
  state.counters["reviews"] = static_cast<double>(input.state.reviews.size());
}

void progressReportBaseline(benchmark::State& state) {
  const FiveYearState& input = fiveYearState();
  for (auto _ : state) benchmark::DoNotOptimize(simdjsonParse(input.padded));
  state.counters["bytes"] = static_cast<double>(input.padded.size());
}

BENCHMARK(progressReport)->Unit(benchmark::kMillisecond);
BENCHMARK(progressReportBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
