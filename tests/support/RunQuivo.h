// Runs the quivo tool as a separate process and captures what it prints.
// The binary comes from $QUIVO_BIN (set by the test registration).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lc::testing {

struct QuivoResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Who the tool runs as. `unprivileged` is the test's own user, except that
// under root (as in CI) it is uid and gid 65534 (nobody) with no
// supplementary groups, so that file modes bind the tool as they bind users.
enum class RunAs { caller, unprivileged };

// Runs quivo with `arguments` (no shell involved). Each `environment` entry
// ("NAME=value") replaces the inherited variable of that name.
QuivoResult runQuivo(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {}, RunAs runAs = RunAs::caller);

// Hands `path` and everything under it to the user RunAs::unprivileged runs
// as (a no-op unless the test runs as root), so the tool can work there.
void giveToUnprivilegedUser(const std::filesystem::path& path);

// The path of the quivo binary under test.
std::string quivoPath();

}  // namespace lc::testing
