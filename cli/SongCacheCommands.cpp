#include "cli/Commands.h"

namespace quivo {

void addSongCacheCommands(CLI::App& /*songs*/) {}

}  // namespace quivo
