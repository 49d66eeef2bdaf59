/*
 * Turns the shared command-line options into values: addTo binds an option struct's fields to a
 * CLI11 command, and resolve, called once parsing is done, applies the fallback for an option that
 * was not given. CLI11 keeps references to those fields and writes them during the parse, so a
 * struct must outlive it. The remaining functions locate installed data and the default state
 * file, and write a command's output to stdout in one piece, flushed.
 */
#include "cli/Options.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "LearningCore/foundation/LearningError.h"

namespace quivo {

void AtOption::addTo(CLI::App& command) {
  command.add_option("--at", text,
                     "instant: seconds since 2001-01-01T00:00:00Z or ISO 8601 with a zone");
}

lc::Instant AtOption::resolve() const {
  if (!text) return lc::SystemClock::shared().now();
  if (const auto at = lc::parseInstant(*text)) return *at;
  throw UsageError("--at: not an instant: " + *text);
}

void TimeZoneOption::addTo(CLI::App& command) {
  command.add_option("--time-zone", name, "IANA time zone, e.g. Asia/Ho_Chi_Minh");
}

// An unknown zone name is the user's mistake, so the library's error is rethrown as a UsageError
// that names the option.
lc::Calendar TimeZoneOption::resolve() const {
  if (!name) return lc::Calendar::current();
  try {
    return lc::Calendar::named(*name);
  } catch (const lc::UnknownTimeZoneError& error) {
    throw UsageError(std::string("--time-zone: ") + error.what());
  }
}

void ContainerOption::addTo(CLI::App& command) {
  command.add_option("--container", directory, "shared container directory");
}

// A given --container always wins; an empty one ends the lookup with nothing instead of falling
// back to the environment. QUIVO_CONTAINER is used as it stands, while the other two get the quivo
// path appended: HOME=/home/a alone gives /home/a/.local/share/quivo/group.com.local.lumora.study.
std::optional<std::filesystem::path> ContainerOption::resolve() const {
  if (directory) {
    if (directory->empty()) return std::nullopt;
    return std::filesystem::path(*directory);
  }
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset, so the next one is tried.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  if (const auto container = variable("QUIVO_CONTAINER")) return std::filesystem::path(*container);
  std::filesystem::path dataHome;
  if (const auto xdg = variable("XDG_DATA_HOME")) {
    dataHome = *xdg;
  } else if (const auto home = variable("HOME")) {
    dataHome = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return dataHome / "quivo" / "group.com.local.lumora.study";
}

void FormatOption::addTo(CLI::App& command) {
  command.add_option("--format", value, "output: json (default) or text, for people")
      ->check(CLI::IsMember({"json", "text"}));
}

void StrictOption::addTo(CLI::App& command) {
  command.add_flag("--strict", strict,
                   "refuse the document when it has warnings (near-miss keys, double-encoded "
                   "text, and the like)");
}

// Prints the warnings before it throws, so that a refused document still shows why. Two warnings
// under --strict end in "2 warnings under --strict"; an empty list prints nothing and does not
// throw.
void StrictOption::report(const std::vector<std::string>& warnings) const {
  std::string out;
  for (const std::string& warning : warnings) out += "quivo: warning: " + warning + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  if (strict && !warnings.empty()) {
    throw lc::LearningError(lc::LearningError::invalidContent,
                            std::to_string(warnings.size()) +
                                (warnings.size() == 1 ? " warning" : " warnings") +
                                " under --strict");
  }
}

std::filesystem::path installedDataFile(std::string_view fileName) {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  std::error_code error;
  // The link names the running binary itself, however it was started: /usr/bin/quivo leads to
  // /usr/share/quivo/data. When the link cannot be read, this candidate is left out.
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    candidates.push_back(executable.parent_path().parent_path() / "share" / "quivo" / "data");
  }
#ifdef QUIVO_SOURCE_DATA_DIR
  candidates.emplace_back(QUIVO_SOURCE_DATA_DIR);
#endif
  for (const fs::path& candidate : candidates) {
    // With the error_code overload a directory that cannot be examined counts as not having the
    // file, and the search goes on.
    if (fs::is_regular_file(candidate / fileName, error)) return candidate / fileName;
  }
  throw std::system_error(ENOENT, std::generic_category(),
                          "the installed " + std::string(fileName) + " is missing");
}

void printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void printJson(std::string_view json) {
  std::string line(json);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::filesystem::path defaultStateFile() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  std::filesystem::path dataHome;
  if (const auto xdg = variable("XDG_DATA_HOME")) {
    dataHome = *xdg;
  } else if (const auto home = variable("HOME")) {
    dataHome = std::filesystem::path(*home) / ".local" / "share";
  } else {
    throw UsageError("--state is needed: neither XDG_DATA_HOME nor HOME is set");
  }
  return dataHome / "quivo" / "learner-state.json";
}

}  // namespace quivo
