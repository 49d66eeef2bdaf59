// What the platform supplies to the widget extension: where the app group's
// shared container lies (nothing when the extension is not entitled to
// one), the clock that says "now" when an entry is built or a tap is
// handled, and the calendar that says where "today" starts and ends.
//
// One value serves the whole process. Whoever starts the extension installs
// it before the host first calls in; the provider, the intent and the view
// read it on every call, from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"

namespace lumora {

struct ExtensionServices {
  std::optional<std::filesystem::path> containerDirectory;
  std::shared_ptr<const lc::Clock> clock;  // the system clock when null
  // A fixed calendar (tests, a host that pins one); when empty, each call
  // asks for the device's current calendar, so a host that runs for days
  // follows a change of time zone.
  std::optional<lc::Calendar> calendar;

  [[nodiscard]] lc::Instant now() const;
  // The fixed calendar, else Calendar::current() read at this call.
  [[nodiscard]] lc::Calendar currentCalendar() const;

  // The installed services; until something is installed: no container, the
  // system clock and the current calendar of each call.
  [[nodiscard]] static std::shared_ptr<const ExtensionServices> current();
  static void install(ExtensionServices services);
};

}  // namespace lumora
