// The desktop window module's interface. libquivo-window.so exports one C
// function; quivo opens the module only for `quivo widget window`, so no
// other command maps GTK.
//
//   int quivo_widget_window(const QuivoWindowOptions* options,
//                           QuivoWindowFailure* failure);
//
// Shows the widget in a window until it is closed or the process gets
// SIGTERM or SIGINT, then returns 0. Otherwise returns the tool's exit code
// (cli/ExitCodes.h) with its NUL-terminated words in `failure`.
#pragma once

extern "C" {

struct QuivoWindowOptions {
  const char* containerDirectory;  // the widget's shared container
  const char* stateFile;           // the learner state (missing: a new learner)
  const char* family;              // "small" or "medium"
  const char* scheme;              // "light", "dark" or "system"
  const char* timeZone;            // an IANA name; empty: the system's zone, followed
  double clockOffset;              // seconds added to the system clock
};

struct QuivoWindowFailure {
  char message[1024];  // one line
  char detail[1024];   // a second line, or empty
};

int quivo_widget_window(const QuivoWindowOptions* options, QuivoWindowFailure* failure);
}

namespace quivo::window {

using WindowFunction = decltype(&quivo_widget_window);

inline constexpr const char* moduleName = "libquivo-window.so";
inline constexpr const char* symbolName = "quivo_widget_window";

}  // namespace quivo::window
