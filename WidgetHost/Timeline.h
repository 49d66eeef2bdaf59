// The timeline provider contract between the host and a widget: a
// placeholder answered at once, a snapshot and a timeline answered through
// completion callbacks. Dates are seconds since 2001-01-01T00:00:00Z, the
// platform's reference date.
#pragma once

#include <functional>
#include <vector>

#include "WidgetHost/WidgetFamily.h"

namespace widgethost {

// When the host should ask for the next timeline. This stand-in knows one
// kind of policy: at or after an instant.
struct TimelineReloadPolicy {
  double after = 0;  // seconds since the reference date
  [[nodiscard]] static TimelineReloadPolicy atOrAfter(double date) { return {date}; }
};

template <class Entry>
struct Timeline {
  std::vector<Entry> entries;
  TimelineReloadPolicy policy;
};

// What the host tells the provider about the request.
struct TimelineProviderContext {
  WidgetFamily family = WidgetFamily::systemMedium;
  bool isPreview = false;  // drawn in the widget gallery
  PointSize displaySize = widgethost::displaySize(WidgetFamily::systemMedium);
};

// Implemented by a widget. The host may call from any thread and expects
// each completion to be called exactly once; calling it before returning is
// allowed.
template <class Entry>
class TimelineProvider {
 public:
  virtual ~TimelineProvider() = default;
  [[nodiscard]] virtual Entry placeholder(const TimelineProviderContext& context) const = 0;
  virtual void getSnapshot(const TimelineProviderContext& context,
                           const std::function<void(Entry)>& completion) const = 0;
  virtual void getTimeline(const TimelineProviderContext& context,
                           const std::function<void(Timeline<Entry>)>& completion) const = 0;
};

}  // namespace widgethost
