// One timeline request on the largest snapshot the widget accepts must fit
// the extension's memory budget. The peak resident set of the quivo process
// is taken from getrusage(RUSAGE_CHILDREN) once it has been waited for; ctest
// runs this test in a process of its own, so no other child counts.
//
// Under AddressSanitizer (or ThreadSanitizer) the shadow memory and
// quarantine inflate the resident set several times over, so those builds
// check only a generous bound that catches a request gone badly wrong; the
// 30 MB budget itself holds on an optimised build and is measured on the
// release build by scripts/run-benchmarks.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "LearningCore/foundation/Files.h"
#include "bench/Inputs.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// About 146 MB measured under AddressSanitizer, against 21 MB without.
constexpr double peakLimitMB = 256;
#else
constexpr double peakLimitMB = 30;
#endif

TEST(WidgetPeakMemory, TimelineOnTheLargestAcceptedSnapshotStaysWithinBudget) {
  lc::testing::TemporaryDirectory container;
  bench::writeMaximalContainer(container.path());
  const auto size = std::filesystem::file_size(container / "widget-study.json");
  ASSERT_LE(size, bench::maximalSnapshotBytes);
  ASSERT_GT(size, bench::maximalSnapshotBytes - 100);

  const auto result = lc::testing::runQuivo({"widget", "timeline", "--container",
                                             container.path().string(), "--at", "787480200",
                                             "--time-zone", bench::benchTimeZone});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The snapshot was accepted, so the whole document went through the widget.
  EXPECT_NE(result.out.find("\"snapshot\":{"), std::string::npos);

  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  const double peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  RecordProperty("peakResidentKB", static_cast<int>(usage.ru_maxrss));
  EXPECT_LE(peakMB, peakLimitMB);
}

}  // namespace
