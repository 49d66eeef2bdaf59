#include "cli/Commands.h"

namespace quivo {

void addRouteCommands(CLI::App& /*route*/) {}

}  // namespace quivo
