#include "cli/Commands.h"

namespace quivo {

void addWordCommands(CLI::App& /*words*/) {}

}  // namespace quivo
