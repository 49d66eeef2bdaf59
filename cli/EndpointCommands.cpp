#include "cli/Commands.h"

namespace quivo {

void addEndpointCommands(CLI::App& /*endpoint*/) {}

}  // namespace quivo
