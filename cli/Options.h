// What every quivo command shares: the common options (--at, --time-zone,
// --container), JSON output, and the usage error. The rules themselves live
// in the library; commands only parse, call and print.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"

namespace quivo {

// A malformed or missing option: exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure a command has already put in words, with its exit code.
class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  [[nodiscard]] int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// --at T: a number of seconds since 2001-01-01T00:00:00Z or an ISO 8601
// date-time with a zone; the current instant when not given.
struct AtOption {
  std::optional<std::string> text;
  void addTo(CLI::App& command);
  [[nodiscard]] lc::Instant resolve() const;  // throws UsageError
};

// --time-zone ZONE: an IANA name; the TZ variable or the system zone when
// not given.
struct TimeZoneOption {
  std::optional<std::string> name;
  void addTo(CLI::App& command);
  [[nodiscard]] lc::Calendar resolve() const;  // throws UsageError
};

// --container DIR: the shared container directory. Without the option:
// $QUIVO_CONTAINER, else $XDG_DATA_HOME/quivo/group.com.local.lumora.study
// ($XDG_DATA_HOME defaulting to ~/.local/share). Nothing when no location can
// be resolved (an empty --container, or none of the variables set).
struct ContainerOption {
  std::optional<std::string> directory;
  void addTo(CLI::App& command);
  [[nodiscard]] std::optional<std::filesystem::path> resolve() const;
};

// Writes one JSON document and a newline to standard output.
void printJson(std::string_view json);

}  // namespace quivo
