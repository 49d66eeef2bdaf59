/*
 * Looks for a module at two places relative to the running binary, loads it and returns the
 * address of one symbol. A candidate that fails to load or lacks the symbol does not end the
 * search; its problem is kept for the final error, a later one replacing an earlier one.
 */
#include "cli/PluginLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quivo {

void* loadPluginSymbol(const std::string& fileName, const char* symbol) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path directory = executable.parent_path();
  std::string problem = "no module " + fileName;
  for (const std::filesystem::path& candidate :
       {directory / fileName, directory / ".." / "lib" / "quivo" / fileName}) {
    if (!std::filesystem::exists(candidate)) continue;
    // Loaded once and kept for the life of the process.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      problem = ::dlerror();
      continue;
    }
    if (void* address = ::dlsym(handle, symbol)) return address;
    problem = "module " + candidate.string() + " has no " + symbol;
  }
  throw std::runtime_error("cannot load " + fileName + ": " + problem);
}

}  // namespace quivo
