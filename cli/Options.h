// What every quivo command shares: the common options (--at, --time-zone,
// --container), JSON output, and the usage error. The rules themselves live
// in the library; commands only parse, call and print.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <concepts>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "cli/ExitCodes.h"

namespace quivo {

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

// The learner state file when --state is not given:
// $XDG_DATA_HOME/quivo/learner-state.json, $XDG_DATA_HOME defaulting to
// ~/.local/share. Throws UsageError when neither variable is set.
[[nodiscard]] std::filesystem::path defaultStateFile();

// The one reading of an integer option: decimal digits, with a leading '-'
// only for signed types, and a value that fits T. "010" is ten, "0x32",
// "+5", " 5", "5 ", "1e3", "" and "99999999999999999999" are refused with
// a UsageError naming the option. CLI11's own integer reading is not used:
// it reads 0x and 0 prefixes as other bases.
template <std::integral T>
[[nodiscard]] T parseIntegerOption(std::string_view option, std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error == std::errc::result_out_of_range) {
    throw UsageError(std::string(option) + ": out of range: " + std::string(text));
  }
  if (text.empty() || error != std::errc() || stop != end) {
    throw UsageError(std::string(option) + ": not a decimal integer: \"" + std::string(text) +
                     "\"");
  }
  return value;
}

// Adds an integer option read by parseIntegerOption into `target`.
template <std::integral T>
CLI::Option* addIntegerOption(CLI::App& command, const std::string& name, T& target,
                              const std::string& description) {
  return command
      .add_option_function<std::string>(
          name,
          [&target, name](const std::string& text) { target = parseIntegerOption<T>(name, text); },
          description)
      ->type_name("INT");
}

// --format json|text for the commands a content author reads: JSON by
// default, or lines written for people.
struct FormatOption {
  std::string value = "json";
  void addTo(CLI::App& command);
  [[nodiscard]] bool text() const { return value == "text"; }
};

// --strict for the check commands: the author's warnings (AuthoringWarnings.h)
// go to standard error as "quivo: warning: ..." lines either way; with
// --strict any warning refuses the document (exit 1).
struct StrictOption {
  bool strict = false;
  void addTo(CLI::App& command);
  void report(const std::vector<std::string>& warnings) const;  // throws LearningError
};

// A file of the sample content installed with the tool (share/quivo/data
// beside its bin/), or of the source tree's data/ when the tool runs from a
// build directory. Throws std::system_error (ENOENT) naming the file when
// neither has it.
[[nodiscard]] std::filesystem::path installedDataFile(std::string_view fileName);

// Writes `text` as it is to standard output.
void printText(std::string_view text);

// Writes one JSON document and a newline to standard output.
void printJson(std::string_view json);

}  // namespace quivo
