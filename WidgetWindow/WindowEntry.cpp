// The window module's one exported function: options in, exit code out.
#include <cstring>
#include <string>
#include <string_view>

#include "LearningCore/foundation/Calendar.h"
#include "WidgetWindow/WidgetWindow.h"
#include "WidgetWindow/WindowModule.h"
#include "cli/ExitCodes.h"

namespace {

// The array reference keeps the size 1024 known here, so a longer text is cut to its first 1023
// bytes and the NUL still fits. The cut counts bytes and may split a multi-byte character.
void copyText(const std::string& text, char (&target)[1024]) {
  const std::size_t length = std::min(text.size(), sizeof target - 1);
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quivo_widget_window(
    const QuivoWindowOptions* options, QuivoWindowFailure* failure) {
  // No C++ exception may cross the C interface, so the option conversion and the zone lookup sit
  // inside the try as well. `failure` is written only on the error path; after a return of 0 its
  // contents are unchanged.
  try {
    using quivo::window::SchemeChoice;
    const std::string_view scheme = options->scheme;
    const std::string_view zone = options->timeZone;
    // Unknown words raise no error: a family other than "small" becomes medium, and a scheme other
    // than "light" or "dark" follows the system.
    quivo::window::runWidgetWindow({
        .container = options->containerDirectory,
        .stateFile = options->stateFile,
        .family = std::string_view(options->family) == "small"
                      ? widgethost::WidgetFamily::systemSmall
                      : widgethost::WidgetFamily::systemMedium,
        .scheme = scheme == "light"  ? SchemeChoice::light
                  : scheme == "dark" ? SchemeChoice::dark
                                     : SchemeChoice::system,
        .calendar =
            zone.empty() ? std::nullopt : std::optional<lc::Calendar>(lc::Calendar::named(zone)),
        .clockOffset = options->clockOffset,
    });
    return 0;
  } catch (...) {
    const quivo::ErrorReport report = quivo::reportCurrentError();
    copyText(report.message, failure->message);
    copyText(report.detail, failure->detail);
    return report.code;
  }
}
