/*
 * Maps a family to its name and size in points and a colour scheme to its name, with systemMedium
 * and light as fallbacks.
 */
#include "WidgetHost/WidgetFamily.h"

namespace widgethost {

std::string_view name(WidgetFamily family) {
  return family == WidgetFamily::systemSmall ? "systemSmall" : "systemMedium";
}

std::string_view name(ColorScheme scheme) { return scheme == ColorScheme::dark ? "dark" : "light"; }

PointSize displaySize(WidgetFamily family) {
  return family == WidgetFamily::systemSmall ? PointSize{170, 170} : PointSize{364, 170};
}

}  // namespace widgethost
