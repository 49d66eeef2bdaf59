// The benchmark program. Besides Google Benchmark's own flags it takes
// --write-widget-container=DIR, which writes the maximal widget container
// (for measuring the quivo tool's peak memory on it) and exits.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string_view>

#include "bench/Inputs.h"

int main(int argc, char** argv) {
  constexpr std::string_view writeFlag = "--write-widget-container=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(writeFlag)) {
      bench::writeMaximalContainer(std::string(argument.substr(writeFlag.size())));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
