// The benchmark program. Besides Google Benchmark's own flags it takes
// --write-widget-container=DIR (the maximal widget container),
// --write-typical-widget-container=DIR and --write-learner-state=FILE (the
// heavy learner state), which write that input for the whole-process
// measurements and exit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string_view>

#include "bench/Inputs.h"

int main(int argc, char** argv) {
  constexpr std::string_view writeFlag = "--write-widget-container=";
  constexpr std::string_view writeTypicalFlag = "--write-typical-widget-container=";
  constexpr std::string_view writeStateFlag = "--write-learner-state=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(writeFlag)) {
      bench::writeMaximalContainer(std::string(argument.substr(writeFlag.size())));
      return 0;
    }
    if (argument.starts_with(writeTypicalFlag)) {
      bench::writeTypicalContainer(std::string(argument.substr(writeTypicalFlag.size())));
      return 0;
    }
    if (argument.starts_with(writeStateFlag)) {
      bench::writeHeavyLearnerState(std::string(argument.substr(writeStateFlag.size())));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
