// The widget's two hot paths, each beside the cost it cannot go below:
// a timeline entry (read, decode, validate, filter, pick the card, build the
// view) against parsing the same bytes with simdjson, and a tap (lock, read,
// apply, durable write, unlock) against the bare system calls of a locked
// durable write of the same byte count.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LumoraWidget/ChangeQuickCardIntent.h"
#include "LumoraWidget/QuickPracticeProvider.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/QuickPracticeWidgetView.h"
#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "bench/Inputs.h"
#include "bench/Support.h"

namespace bench {
namespace {

// A shared container holding one snapshot and the interaction that shows
// its first eligible card.
struct Container {
  lc::QuickPracticeSnapshot snapshot;
  std::string snapshotBytes;
  simdjson::padded_string paddedSnapshot;
  std::string interactionBytes;
  lumora::ExtensionServices services;
};

// 0 stands for the typical snapshot, any other value for a snapshot of that
// many bytes at most.
const Container& container(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<Container>> containers;
  auto& slot = containers[bytes];
  if (!slot) {
    auto made = std::make_unique<Container>();
    made->snapshot = bytes == 0 ? typicalSnapshot() : snapshotOfSize(bytes);
    made->snapshotBytes = lc::json::encode(made->snapshot);
    made->paddedSnapshot = simdjson::padded_string(made->snapshotBytes);
    made->interactionBytes = interactionJsonFor(made->snapshot);
    const auto directory = scratchDirectory("widget");
    lc::writeFileAtomically(directory / lumora::QuickPracticeSharedStore::snapshotFileName,
                            made->snapshotBytes);
    lc::writeFileAtomically(directory / lumora::QuickPracticeSharedStore::interactionFileName,
                            made->interactionBytes);
    made->services.containerDirectory = directory;
    made->services.clock = std::make_shared<lc::FixedClock>(benchNow);
    made->services.calendar = lc::Calendar::named(benchTimeZone);
    slot = std::move(made);
  }
  return *slot;
}

// What one timeline request costs the extension: the provider's entry and
// the view drawn from it.
widgethost::ViewNode timelineView(const lumora::ExtensionServices& services) {
  const lumora::QuickPracticeEntry entry = lumora::QuickPracticeProvider::makeEntry(services);
  const lumora::QuickPracticeWidgetView view(entry, services.currentCalendar());
  return view.body(widgethost::EnvironmentValues{});
}

void checkUsable(const Container& container) {
  const auto entry = lumora::QuickPracticeProvider::makeEntry(container.services);
  if (!entry.snapshot) throw std::logic_error("the generated snapshot was not accepted");
  const lumora::QuickPracticeWidgetView view(entry, container.services.currentCalendar());
  if (!view.state().currentCard) throw std::logic_error("no card to show");
}

void timeline(benchmark::State& state, std::size_t bytes) {
  const Container& input = container(bytes);
  checkUsable(input);
  for (auto _ : state) {
    widgethost::ViewNode node = timelineView(input.services);
    benchmark::DoNotOptimize(node);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * input.snapshotBytes.size()));
  state.counters["bytes"] = static_cast<double>(input.snapshotBytes.size());
}

void timelineBaseline(benchmark::State& state, std::size_t bytes) {
  const Container& input = container(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(simdjsonParse(input.paddedSnapshot));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * input.snapshotBytes.size()));
  state.counters["bytes"] = static_cast<double>(input.snapshotBytes.size());
}

// The part of a timeline request that no decoder can avoid: reading the two
// files (open, size, read, close each). Shown to explain the gap on small
// snapshots, where these system calls weigh as much as the parse.
void timelineFileReads(benchmark::State& state, std::size_t bytes) {
  const Container& input = container(bytes);
  const auto& directory = *input.services.containerDirectory;
  for (auto _ : state) {
    auto snapshot =
        lc::readFileBounded(directory / lumora::QuickPracticeSharedStore::snapshotFileName,
                            lumora::QuickPracticeSharedStore::maximumSnapshotBytes);
    auto interaction =
        lc::readFile(directory / lumora::QuickPracticeSharedStore::interactionFileName);
    benchmark::DoNotOptimize(snapshot);
    benchmark::DoNotOptimize(interaction);
  }
}

// Reveal, then hide, and so on: every tap changes the interaction, so every
// tap writes.
void tap(benchmark::State& state, std::size_t bytes) {
  const Container& input = container(bytes);
  const lumora::QuickPracticeSharedStore store(*input.services.containerDirectory);
  const lc::QuickPracticeInteraction shown = store.readInteraction();
  const std::string cardID = shown.cardID.value_or("");
  bool reveal = true;
  std::int64_t writes = 0;
  for (auto _ : state) {
    const bool wrote = store.withInteractionLock([&] {
      return lumora::ChangeQuickCardIntent::applyCardAction(
          store,
          {.revision = input.snapshot.revision,
           .cardID = cardID,
           .action = reveal ? lc::CardAction::reveal : lc::CardAction::hide,
           .at = benchNow},
          input.services.currentCalendar());
    });
    writes += wrote ? 1 : 0;
    reveal = !reveal;
  }
  if (writes != state.iterations()) state.SkipWithError("a tap did not write");
  state.counters["bytes"] = static_cast<double>(input.interactionBytes.size());
}

void tapBaseline(benchmark::State& state, std::size_t bytes) {
  const Container& input = container(bytes);
  const auto directory = scratchDirectory("tap-baseline");
  // What the tap writes: the interaction with the meaning shown.
  std::string written = input.interactionBytes;
  written.replace(written.find("false"), 5, "true");
  for (auto _ : state) {
    bareLockedDurableWrite(directory / "lock", directory / "interaction.json", written);
  }
  state.counters["bytes"] = static_cast<double>(written.size());
}

constexpr std::size_t maximal = maximalSnapshotBytes;

BENCHMARK_CAPTURE(timeline, maximal, maximal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timelineBaseline, maximal, maximal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timeline, typical, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timelineBaseline, typical, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timelineFileReads, typical, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timelineFileReads, maximal, maximal)->Unit(benchmark::kMicrosecond);
// Growth with the document's size.
BENCHMARK_CAPTURE(timeline, bytes_500000, 500'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timeline, bytes_1000000, 1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tap, typical, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tapBaseline, typical, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tap, maximal, maximal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tapBaseline, maximal, maximal)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
