// The environment a widget is drawn in: its size class and the system
// appearance. The host supplies both to every view it builds.
#pragma once

#include <optional>
#include <string_view>

namespace widgethost {

enum class WidgetFamily { systemSmall, systemMedium };
enum class ColorScheme { light, dark };

// "systemSmall", "systemMedium"; "light", "dark".
[[nodiscard]] std::string_view name(WidgetFamily family);
[[nodiscard]] std::string_view name(ColorScheme scheme);

// The drawing size of a family, in points: small 170 x 170, medium 364 x 170.
struct PointSize {
  double width = 0;
  double height = 0;
};
[[nodiscard]] PointSize displaySize(WidgetFamily family);

// What the host passes to the view builder for each entry it draws.
struct EnvironmentValues {
  WidgetFamily widgetFamily = WidgetFamily::systemMedium;
  ColorScheme colorScheme = ColorScheme::light;
};

}  // namespace widgethost
