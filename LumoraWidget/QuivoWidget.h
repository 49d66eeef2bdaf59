// The widget extension's one widget and its entry point. QuivoWidget::main
// hands the widget's static configuration to the host's widget runtime,
// which runs the extension from then on.
#pragma once

#include <string_view>

#include "LumoraWidget/QuickPracticeEntry.h"
#include "WidgetHost/WidgetConfiguration.h"

namespace lumora {

struct QuivoWidget {
  // Also the kind whose timelines a tap asks to reload.
  static constexpr std::string_view kind = "QuivoQuickPractice";
  static constexpr std::string_view displayName = "Luyện nhanh tiếng Anh";
  static constexpr std::string_view description =
      "Lật nghĩa và chuyển thẻ ngay trên màn hình chính. Mở nhanh bài ôn và luyện nói.";

  // Kind, QuickPracticeProvider, QuickPracticeWidgetView for each entry,
  // the gallery texts, and systemSmall then systemMedium; no options.
  [[nodiscard]] static widgethost::StaticConfiguration<QuickPracticeEntry> body();

  // The extension's entry point: registers the widget with the runtime.
  static int main();
};

}  // namespace lumora
