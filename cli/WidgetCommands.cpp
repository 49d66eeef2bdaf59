#include "cli/Commands.h"

namespace quivo {

void addWidgetCommands(CLI::App& /*widget*/) {}

}  // namespace quivo
