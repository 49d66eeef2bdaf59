#include "cli/Commands.h"

namespace quivo {

void addStudyCommands(CLI::App& /*study*/) {}

}  // namespace quivo
