// Runs the quivo tool as a separate process and captures what it prints.
// The binary comes from $QUIVO_BIN (set by the test registration).
#pragma once

#include <string>
#include <vector>

namespace lc::testing {

struct QuivoResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs quivo with `arguments` (no shell involved).
QuivoResult runQuivo(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {});

// The path of the quivo binary under test.
std::string quivoPath();

}  // namespace lc::testing
