#include "cli/Commands.h"

namespace quivo {

void addCatalogCommands(CLI::App& /*catalog*/) {}

}  // namespace quivo
