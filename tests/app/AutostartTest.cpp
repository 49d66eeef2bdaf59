/*
 * Checks the desktop entry that starts the widget window at login. One test feeds paths to the
 * function that builds the entry's text and compares the Exec line; the other switches the setting
 * on and off and looks at the file itself. The second points XDG_CONFIG_HOME at a temporary
 * directory first, so that the entry of the user running the tests is not touched.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "app/Autostart.h"
#include "support/TemporaryDirectory.h"

namespace quivo::app {
namespace {

// The Exec line of an entry, as it stands in the file.
std::string execLine(const std::string& entry) {
  // The 6 skips the newline and "Exec=". Searching from the newline keeps a key that merely ends
  // in Exec, such as TryExec, from matching.
  const auto start = entry.find("\nExec=") + 6;
  return entry.substr(start, entry.find('\n', start) - start);
}

TEST(AutostartTest, ExecLineQuotesWhatTheDesktopWouldSplitOrExpand) {
  struct Case {
    const char* executable;
    const char* container;
    const char* exec;
  };
  // A plain path stays bare, while a space, $, quote or % brings double quotes. A percent sign is
  // also doubled, as the desktop reads a single one as a field code: 100% becomes 100%%.
  const Case cases[] = {
      {"/usr/bin/quivo", "/home/an/c",
       "/usr/bin/quivo widget window --container /home/an/c --state /s.json"},
      {"/opt/my apps/quivo", "/home/an/c",
       "\"/opt/my apps/quivo\" widget window --container /home/an/c --state /s.json"},
      // In the file, the quoting's backslashes are escaped once more.
      {"/usr/bin/quivo", "/home/an/$HOME \"x\"",
       "/usr/bin/quivo widget window --container \"/home/an/\\\\$HOME \\\\\"x\\\\\"\" --state "
       "/s.json"},
      {"/usr/bin/quivo", "/home/an/100%",
       "/usr/bin/quivo widget window --container "
       "\"/home/an/100%%\" --state /s.json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(execLine(autostartEntry(c.executable, c.container, "/s.json")), c.exec)
        << c.container;
  }
}

TEST(AutostartTest, TheSettingWritesAndRemovesTheEntry) {
  const lc::testing::TemporaryDirectory home;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  const std::filesystem::path entry = home.path() / "config" / "autostart" / "quivo-widget.desktop";

  EXPECT_FALSE(widgetStartsAtLogin());
  setWidgetStartsAtLogin(true, "/c", "/s.json");
  EXPECT_TRUE(widgetStartsAtLogin());
  const std::string written = lc::readFile(entry);
  EXPECT_TRUE(written.starts_with("[Desktop Entry]\nType=Application\n")) << written;
  // The search starts after the executable, whose path depends on where the test runs.
  EXPECT_NE(written.find(" widget window --container /c --state /s.json\n"), std::string::npos)
      << written;
  // Asked twice, it stays one entry; off removes it, and off again is no error.
  setWidgetStartsAtLogin(true, "/c", "/s.json");
  setWidgetStartsAtLogin(false, "/c", "/s.json");
  EXPECT_FALSE(std::filesystem::exists(entry));
  setWidgetStartsAtLogin(false, "/c", "/s.json");
  EXPECT_FALSE(widgetStartsAtLogin());

  // A variable that was unset must be removed again, as setting it to empty would be a different
  // state.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace quivo::app
