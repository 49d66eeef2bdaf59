#include "cli/Commands.h"

namespace quivo {

void addDemoCommand(CLI::App& /*app*/) {}

}  // namespace quivo
