// The stand-in for the phone's widget host: starts a widget extension
// through its entry point, asks its providers for entries, builds views for
// a family and a colour scheme, runs the intents of buttons, and honours
// reload requests made through the WidgetCenter.
//
// One host is used from one thread; the widgets it calls may be called from
// several hosts at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WidgetHost/AppIntent.h"
#include "WidgetHost/Timeline.h"
#include "WidgetHost/ViewNode.h"
#include "WidgetHost/WidgetCenter.h"
#include "WidgetHost/WidgetConfiguration.h"

namespace widgethost {

// A provider broke the contract (a completion not called exactly once, an
// empty timeline) or the extension registered nothing.
class WidgetContractError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class WidgetHost {
 public:
  explicit WidgetHost(WidgetCenter& center = WidgetCenter::shared());
  ~WidgetHost();
  WidgetHost(const WidgetHost&) = delete;
  WidgetHost& operator=(const WidgetHost&) = delete;

  // Runs the extension's entry point, which registers its widgets through
  // WidgetRuntime::run. Throws WidgetContractError when it fails or
  // registers no widget.
  void launch(const std::function<int()>& entryPoint);

  [[nodiscard]] const std::vector<WidgetConfiguration>& widgets() const { return widgets_; }
  // Throws std::out_of_range for a kind no launched extension declared.
  [[nodiscard]] const WidgetConfiguration& widget(std::string_view kind) const;

  [[nodiscard]] AnyEntry placeholder(std::string_view kind,
                                     const TimelineProviderContext& context) const;
  [[nodiscard]] AnyEntry snapshot(std::string_view kind,
                                  const TimelineProviderContext& context) const;
  [[nodiscard]] Timeline<AnyEntry> timeline(std::string_view kind,
                                            const TimelineProviderContext& context) const;

  // The entry on screen at `now`: the latest entry dated at or before `now`
  // (else the first) of the kept timeline, asking for a new timeline first
  // when none is kept, when a reload of `kind` was requested since, or when
  // `now` reached the timeline's reload instant.
  [[nodiscard]] AnyEntry entryAt(std::string_view kind, const TimelineProviderContext& context,
                                 double now);

  // The widget's view of `entry`, as a "widget" root carrying the family and
  // scheme it was built for.
  [[nodiscard]] ViewNode view(std::string_view kind, const AnyEntry& entry,
                              const EnvironmentValues& environment) const;

  // Runs an intent as a tap would; its failure propagates. Answers whether a
  // reload of `kind` was requested while it ran.
  bool perform(AppIntent& intent, std::string_view kind);
  // Runs the intent of a button of a view built by this host. Throws
  // std::invalid_argument for a node without an intent or a disabled one.
  bool tap(const ViewNode& button, std::string_view kind);

 private:
  WidgetCenter& center_;
  std::vector<WidgetConfiguration> widgets_;
  struct Kept {
    Timeline<AnyEntry> timeline;
    std::uint64_t reloadCount = 0;  // the center's count when it was fetched
  };
  std::map<std::string, Kept, std::less<>> kept_;
};

}  // namespace widgethost
