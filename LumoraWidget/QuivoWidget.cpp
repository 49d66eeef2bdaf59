/*
 * Joins the widget's parts into one configuration for the runtime: the provider makes the entries,
 * and the content function draws each one for the environment it is given.
 */
#include "LumoraWidget/QuivoWidget.h"

#include <memory>

#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeProvider.h"
#include "LumoraWidget/QuickPracticeWidgetView.h"
#include "WidgetHost/WidgetRuntime.h"

namespace lumora {

widgethost::StaticConfiguration<QuickPracticeEntry> QuivoWidget::body() {
  return {
      .kind = std::string(kind),
      .provider = std::make_shared<const QuickPracticeProvider>(),
      .content =
          [](const QuickPracticeEntry& entry, const widgethost::EnvironmentValues& environment) {
            // Fetched at each drawing, not captured once, so the new-word allowance uses the
            // calendar current at that time.
            const auto services = ExtensionServices::current();
            return QuickPracticeWidgetView(entry, services->currentCalendar()).body(environment);
          },
      .configurationDisplayName = std::string(displayName),
      .description = std::string(description),
      .supportedFamilies = {widgethost::WidgetFamily::systemSmall,
                            widgethost::WidgetFamily::systemMedium},
  };
}

int QuivoWidget::main() { return widgethost::WidgetRuntime::run({body()}); }

}  // namespace lumora
