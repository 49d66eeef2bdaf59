#include "cli/Commands.h"

namespace quivo {

void addContentCommands(CLI::App& /*content*/) {}

}  // namespace quivo
