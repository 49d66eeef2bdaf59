#include "cli/Commands.h"

namespace quivo {

void addSnapshotBuildCommand(CLI::App& /*snapshot*/) {}

}  // namespace quivo
