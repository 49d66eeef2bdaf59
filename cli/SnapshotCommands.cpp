#include "cli/Commands.h"

namespace quivo {

void addSnapshotCommands(CLI::App& /*snapshot*/) {}

}  // namespace quivo
