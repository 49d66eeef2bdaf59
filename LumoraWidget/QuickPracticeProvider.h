// The widget's timeline provider. Stateless: every answer is built from the
// shared store on the spot, so the host may call it from any thread and
// concurrently with a running tap. No request fails; every problem of the
// store degrades to an entry without snapshot or with the default
// interaction.
#pragma once

#include <functional>

#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuickPracticeEntry.h"
#include "WidgetHost/Timeline.h"

namespace lumora {

class QuickPracticeProvider final : public widgethost::TimelineProvider<QuickPracticeEntry> {
 public:
  // The host asks for a new timeline this long after an entry's date.
  static constexpr double reloadInterval = 900;

  // Now, no snapshot, the default interaction; reads no file.
  [[nodiscard]] QuickPracticeEntry placeholder(
      const widgethost::TimelineProviderContext& context) const override;
  // Calls completion once with makeEntry(); previews show real data too.
  void getSnapshot(const widgethost::TimelineProviderContext& context,
                   const std::function<void(QuickPracticeEntry)>& completion) const override;
  // Calls completion once with one entry, makeEntry(), to be reloaded at or
  // after its date + 900 seconds.
  void getTimeline(const widgethost::TimelineProviderContext& context,
                   const std::function<void(widgethost::Timeline<QuickPracticeEntry>)>& completion)
      const override;

  // The entry for now: the store's snapshot and interaction, read without
  // the lock; no snapshot and the default interaction without a store.
  [[nodiscard]] static QuickPracticeEntry makeEntry();
  [[nodiscard]] static QuickPracticeEntry makeEntry(const ExtensionServices& services);
};

}  // namespace lumora
