#include "cli/Commands.h"

namespace quivo {

void addAccountCommands(CLI::App& /*account*/) {}

}  // namespace quivo
