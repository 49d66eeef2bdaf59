// One timeline request on the largest snapshot the widget accepts must fit
// the extension's memory budget. The peak resident set of the quivo process
// is what GNU time (Debian's `time`) reports for it.
//
// The 30 MB budget holds for an optimised tool. A tool built with
// AddressSanitizer (or ThreadSanitizer) carries shadow memory and quarantine
// that inflate the resident set several times over, so for such a tool only a
// generous bound that catches a request gone badly wrong is checked. Which
// kind of tool QUIVO_BIN is comes from the libraries it names. CI runs this
// test once more on the release build's tool:
//   QUIVO_BIN=build/release/cli/quivo build/dev/tests/bench/bench_memory_tests
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Whether the tool under test carries a sanitizer runtime: its dynamic
// section names it. Read from the file rather than by running the tool, so
// that the timeline below is this process's only child and the peak is its.
bool toolIsSanitized() {
  const char* tool = std::getenv("QUIVO_BIN");
  if (tool == nullptr) throw std::runtime_error("QUIVO_BIN is not set");
  const std::string bytes = lc::readFile(tool);
  return bytes.find("libasan.so") != std::string::npos ||
         bytes.find("libtsan.so") != std::string::npos;
}

TEST(WidgetPeakMemory, TimelineOnTheLargestAcceptedSnapshotStaysWithinBudget) {
  const bool sanitized = toolIsSanitized();
  const double limitMB = sanitized ? sanitizedLimitMB : budgetMB;
  lc::testing::TemporaryDirectory container;
  bench::writeMaximalContainer(container.path());
  const auto size = std::filesystem::file_size(container / "widget-study.json");
  ASSERT_LE(size, bench::maximalSnapshotBytes);
  ASSERT_GT(size, bench::maximalSnapshotBytes - 100);

  // GNU time runs the tool and reports its peak resident set from its own
  // wait. A child forked straight from this (sanitized, large) test process
  // would be charged the pages it shares with it before exec.
  const auto peakFile = container / "peak-kb.txt";
  const auto outFile = container / "timeline.json";
  const std::string command = "/usr/bin/time -f %M -o '" + peakFile.string() + "' '" +
                              std::string(std::getenv("QUIVO_BIN")) +
                              "' widget timeline --container '" + container.path().string() +
                              "' --at 787480200 --time-zone " + bench::benchTimeZone + " > '" +
                              outFile.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The snapshot was accepted, so the whole document went through the widget.
  EXPECT_NE(lc::readFile(outFile).find("\"snapshot\":{"), std::string::npos);

  const long peakKB = std::stol(lc::readFile(peakFile));
  const double peakMB = static_cast<double>(peakKB) / 1024.0;
  RecordProperty("peakResidentKB", static_cast<int>(peakKB));
  std::printf("[ budget ] peak %.1f MB against %.0f MB (%s tool)\n", peakMB, limitMB,
              sanitized ? "sanitized" : "optimised");
  EXPECT_LE(peakMB, limitMB);
}

}  // namespace
