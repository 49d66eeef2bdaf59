/*
 * Keeps the widget's start at login as one desktop entry file, whose existence is the whole
 * setting. autostartFile finds the path that both the query and the setter use, and autostartEntry
 * builds the text written there. Turning the setting on writes the entry anew, with the paths of
 * the running executable and the learner's files; turning it off deletes it.
 */
#include "app/Autostart.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "LearningCore/foundation/Files.h"

namespace quivo::app {
namespace {

namespace fs = std::filesystem;

// An argument of an Exec line: quoted when it holds anything but plain
// characters, with ", `, $ and \ escaped inside the quotes.
std::string execArgument(const std::string& text) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!text.empty() && text.find_first_of(" \t\n\"'\\><~|&;$*?#()`%=") == std::string::npos) {
    return text;
  }
  // For example, `my $dir` becomes `"my \$dir"`, and `50%` becomes `"50%%"`.
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A literal percent sign is doubled in every Exec argument.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::optional<fs::path> autostartFile() {
  fs::path configHome;
  // A variable set to the empty string counts as unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    configHome = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    configHome = fs::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return configHome / "autostart" / autostartFileName;
}

std::string autostartEntry(const fs::path& executable, const fs::path& container,
                           const fs::path& state) {
  // The Exec line is escaped once more as a desktop entry string value.
  std::string exec = execArgument(executable.string()) + " widget window --container " +
                     execArgument(container.string()) + " --state " + execArgument(state.string());
  // Readers undo the string escaping first and the Exec quoting second, so `\$` has to be written
  // as `\\$`.
  std::string escaped;
  for (const char c : exec) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quivo Widget\n"
         "Name[vi]=Widget Quivo\n"
         "Comment=Luyện nhanh tiếng Anh: một thẻ từ trên màn hình\n"
         "Exec=" +
         escaped +
         "\n"
         "Terminal=false\n"
         "Categories=Education;Languages;\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool widgetStartsAtLogin() {
  const auto file = autostartFile();
  // With an error code exists does not throw; a folder that cannot be examined reads as off.
  std::error_code error;
  return file && fs::exists(*file, error);
}

void setWidgetStartsAtLogin(bool on, const fs::path& container, const fs::path& state) {
  const auto file = autostartFile();
  if (!file) {
    throw std::system_error(ENOENT, std::generic_category(),
                            "no autostart folder: neither XDG_CONFIG_HOME nor HOME is set");
  }
  if (!on) {
    // Removing a missing file is no error, so turning the setting off twice works.
    fs::remove(*file);
    return;
  }
  // The session may start the entry from another working directory, so the paths written are
  // absolute.
  const fs::path executable = fs::read_symlink("/proc/self/exe");
  lc::writeFileAtomically(*file,
                          autostartEntry(executable, fs::absolute(container), fs::absolute(state)));
}

}  // namespace quivo::app
