// The runtime an extension's entry point hands its widgets to. The host
// starts an extension by calling its entry point (WidgetHost::launch); the
// entry point calls WidgetRuntime::run, which registers the widgets with
// that host and returns.
#pragma once

#include <vector>

#include "WidgetHost/WidgetConfiguration.h"

namespace widgethost {

class WidgetRuntime {
 public:
  // 0 when the widgets went to the host that is starting this extension; 1
  // when no host is starting one (the extension was run on its own).
  static int run(std::vector<WidgetConfiguration> widgets);
};

}  // namespace widgethost
