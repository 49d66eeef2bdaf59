// The learner state file: load (read, decode, checks) against a simdjson
// parse of the same bytes, and save (encode, durable atomic replacement)
// against the bare durable write of the same bytes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "bench/Inputs.h"
#include "bench/Support.h"

namespace bench {
namespace {

// One learner state in the forms the benchmarks need: the object to save, its encoding for the
// bare write and the sizes, a padded copy for simdjson, and the directory of the saved file.
struct StoredState {
  lc::AppState state;
  std::string bytes;
  simdjson::padded_string padded;
  std::filesystem::path directory;
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so each size is built once and kept. The reference stays valid because entries are never
// erased.
const StoredState& stored(std::size_t reviews) {
  static std::map<std::size_t, std::unique_ptr<StoredState>> states;
  auto& slot = states[reviews];
  if (!slot) {
    // Filled completely before it moves into the slot: if a step throws, the slot stays null and
    // the next call builds it again.
    auto made = std::make_unique<StoredState>();
    made->state = heavyLearnerState(reviews);
    made->directory = scratchDirectory("state");
    const lc::StateRepository repository(made->directory / "state.json");
    // The temporary lock lives until the end of this statement, so it is held for the whole save.
    repository.save(made->state, repository.lock());
    made->bytes = lc::json::encode(made->state);
    made->padded = simdjson::padded_string(made->bytes);
    slot = std::move(made);
  }
  return *slot;
}

void stateLoad(benchmark::State& state) {
  const auto reviews = static_cast<std::size_t>(state.range(0));
  const StoredState& input = stored(reviews);
  const lc::StateRepository repository(input.directory / "state.json");
  // Checked once, outside the timed loop, so that a load that loses reviews is reported as an
  // error instead of timed.
  if (repository.load().reviews.size() != input.state.reviews.size()) {
    state.SkipWithError("the stored state does not read back");
    return;
  }
  for (auto _ : state) {
    lc::AppState loaded = repository.load();
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes.size()));
  state.counters["bytes"] = static_cast<double>(input.bytes.size());
}

void stateLoadBaseline(benchmark::State& state) {
  const StoredState& input = stored(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(simdjsonParse(input.padded));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes.size()));
  state.counters["bytes"] = static_cast<double>(input.bytes.size());
}

// Saves into its own directory, leaving the file that stateLoad reads untouched. The lock is taken
// once before the loop, so its cost is not in the figure, just as the baseline takes none.
void stateSave(benchmark::State& state) {
  const StoredState& input = stored(static_cast<std::size_t>(state.range(0)));
  const lc::StateRepository repository(scratchDirectory("save") / "state.json");
  const lc::StateLock lock = repository.lock();
  for (auto _ : state) repository.save(input.state, lock);
  state.counters["bytes"] = static_cast<double>(input.bytes.size());
}

void stateSaveBaseline(benchmark::State& state) {
  const StoredState& input = stored(static_cast<std::size_t>(state.range(0)));
  const auto target = scratchDirectory("save-baseline") / "state.json";
  for (auto _ : state) bareDurableWrite(target, input.bytes);
  state.counters["bytes"] = static_cast<double>(input.bytes.size());
}

BENCHMARK(stateLoad)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(stateLoadBaseline)->Arg(50'000)->Unit(benchmark::kMillisecond);
// Registered again at a quarter and half of the 50,000 reviews, to show how loading grows with
// size.
BENCHMARK(stateLoad)->Arg(12'500)->Arg(25'000)->Unit(benchmark::kMillisecond);
BENCHMARK(stateSave)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(stateSaveBaseline)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
