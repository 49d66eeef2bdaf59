#include "cli/Commands.h"

namespace quivo {

void addSongCatalogCommands(CLI::App& /*songs*/) {}

}  // namespace quivo
