#include "cli/Commands.h"

namespace quivo {

void addSpeakingCommands(CLI::App& /*speaking*/) {}

}  // namespace quivo
