#include "cli/Commands.h"

namespace quivo {

void addPhraseCommands(CLI::App& /*phrases*/) {}

}  // namespace quivo
