#include "cli/Commands.h"

namespace quivo {

void addSongLearningCommands(CLI::App& /*songs*/) {}

}  // namespace quivo
