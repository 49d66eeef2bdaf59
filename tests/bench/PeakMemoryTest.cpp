// One timeline request on the largest snapshot the widget accepts must fit
// the extension's memory budget. The peak resident set of the quivo process
// is taken from getrusage(RUSAGE_CHILDREN) once it has been waited for; ctest
// runs this test in a process of its own, so no other child counts (the one
// other child, a deep-link parse, is far smaller).
//
// The 30 MB budget holds for an optimised tool. A tool built with
// AddressSanitizer (or ThreadSanitizer) carries shadow memory and quarantine
// that inflate the resident set several times over, so for such a tool only a
// generous bound that catches a request gone badly wrong is checked. Which
// kind of tool QUIVO_BIN is comes from the libraries it maps. CI runs this
// test once more on the release build's tool:
//   QUIVO_BIN=build/release/cli/quivo build/dev/tests/bench/bench_memory_tests
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "bench/Inputs.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace {

constexpr double budgetMB = 30;
// About 146 MB measured under AddressSanitizer, against 21 MB without.
constexpr double sanitizedLimitMB = 256;

bool toolIsSanitized() {
  const lc::testing::TemporaryDirectory directory;
  const auto maps = directory / "maps.txt";
  const auto result = lc::testing::runQuivo(
      {"route", "parse", "quivo://practice/study"},
      {"LD_PRELOAD=" QUIVO_FILE_CALL_RECORDER, "QUIVO_MAPS_LOG=" + maps.string(),
       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  const std::string mapped = lc::readFileIfPresent(maps).value_or("");
  if (result.exitCode != 0 || mapped.find("libc.so") == std::string::npos) {
    throw std::runtime_error("cannot see what the tool maps: " + result.err);
  }
  return mapped.find("libasan") != std::string::npos || mapped.find("libtsan") != std::string::npos;
}

TEST(WidgetPeakMemory, TimelineOnTheLargestAcceptedSnapshotStaysWithinBudget) {
  const bool sanitized = toolIsSanitized();
  const double limitMB = sanitized ? sanitizedLimitMB : budgetMB;
  lc::testing::TemporaryDirectory container;
  bench::writeMaximalContainer(container.path());
  const auto size = std::filesystem::file_size(container / "widget-study.json");
  ASSERT_LE(size, bench::maximalSnapshotBytes);
  ASSERT_GT(size, bench::maximalSnapshotBytes - 100);

  const auto result =
      lc::testing::runQuivo({"widget", "timeline", "--container", container.path().string(), "--at",
                             "787480200", "--time-zone", bench::benchTimeZone});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The snapshot was accepted, so the whole document went through the widget.
  EXPECT_NE(result.out.find("\"snapshot\":{"), std::string::npos);

  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  const double peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  RecordProperty("peakResidentKB", static_cast<int>(usage.ru_maxrss));
  std::printf("[ budget ] peak %.1f MB against %.0f MB (%s tool)\n", peakMB, limitMB,
              sanitized ? "sanitized" : "optimised");
  EXPECT_LE(peakMB, limitMB);
}

}  // namespace
