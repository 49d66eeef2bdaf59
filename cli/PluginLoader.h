// Loads the tool's optional pieces on demand. libcurl and the drawing stack
// cost every process start that links them, so they live in modules that
// quivo opens only for the commands that need them (catalog refresh, png and
// svg drawing, the demo), keeping the widget's commands lean.
#pragma once

#include <string>

namespace quivo {

// The address of `symbol` in the module `fileName` ("libquivo-http.so"),
// looked up beside the quivo executable, then in ../lib/quivo. Throws
// std::runtime_error naming the module when it cannot be loaded.
[[nodiscard]] void* loadPluginSymbol(const std::string& fileName, const char* symbol);

}  // namespace quivo
