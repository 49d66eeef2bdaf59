// The widget window's place in the learner's session start: the XDG
// autostart entry $XDG_CONFIG_HOME/autostart/quivo-widget.desktop
// ($XDG_CONFIG_HOME defaulting to ~/.config). Its presence is the setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quivo::app {

inline constexpr const char* autostartFileName = "quivo-widget.desktop";

// The entry's path, or nothing when neither XDG_CONFIG_HOME nor HOME is set.
[[nodiscard]] std::optional<std::filesystem::path> autostartFile();

// The desktop entry that starts `quivo widget window` on the learner's
// files: `executable` with --container and --state, quoted as desktop
// entries quote arguments.
[[nodiscard]] std::string autostartEntry(const std::filesystem::path& executable,
                                         const std::filesystem::path& container,
                                         const std::filesystem::path& state);

// Whether the entry exists.
[[nodiscard]] bool widgetStartsAtLogin();

// Writes the entry atomically (for the quivo running this code) or removes
// it. File errors propagate as std::filesystem::filesystem_error or
// std::system_error naming the file; without a location, std::system_error
// (ENOENT).
void setWidgetStartsAtLogin(bool on, const std::filesystem::path& container,
                            const std::filesystem::path& state);

}  // namespace quivo::app
