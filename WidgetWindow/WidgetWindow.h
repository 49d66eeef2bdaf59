// The widget on the desktop: a GTK 4 window that hosts the widget extension
// through the stand-in widget host, as a phone's home screen would. It shows
// the placeholder, then the timeline's entry; asks for a new timeline at the
// entry's reload instant and whenever a reload is requested (a tap in this
// process, or a changed snapshot or interaction file from any process);
// draws with the render code at the window's scale; runs the card change
// intent from its buttons and opens other taps' deep links through the
// desktop. It also keeps the learner's daily reminder.
#pragma once

#include <filesystem>
#include <optional>

#include "LearningCore/foundation/Calendar.h"
#include "WidgetHost/WidgetFamily.h"

namespace quivo::window {

enum class SchemeChoice { light, dark, system };

struct WindowOptions {
  std::filesystem::path container;
  std::filesystem::path stateFile;  // the learner state, for the reminder
  widgethost::WidgetFamily family = widgethost::WidgetFamily::systemMedium;
  SchemeChoice scheme = SchemeChoice::system;
  std::optional<lc::Calendar> calendar;  // nothing: the system's, followed as it changes
  // Seconds added to the system clock: a clock that starts at a chosen
  // instant and runs on (tests, screenshots).
  double clockOffset = 0;
};

// Runs the window until it is closed or the process gets SIGTERM or SIGINT.
// Throws CommandFailure (exit code 4) when there is no display to open.
void runWidgetWindow(const WindowOptions& options);

}  // namespace quivo::window
