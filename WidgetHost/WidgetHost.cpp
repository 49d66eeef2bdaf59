/*
 * Collects widgets from an extension's entry point and serves them by kind. launch points two
 * thread-local variables at itself and a local list, and WidgetRuntime::run, called from the entry
 * point on the same thread, fills that list. Later calls find the widget by kind, ask its provider
 * and check the answer. entryAt keeps a timeline per kind until it expires or the center counts
 * another reload; tap and perform run an intent and report whether it asked for one.
 */
#include "WidgetHost/WidgetHost.h"

#include <atomic>
#include <stdexcept>

#include "LearningCore/foundation/ScopeExit.h"
#include "WidgetHost/WidgetRuntime.h"

namespace widgethost {
namespace {

// The host that is starting an extension on this thread, if any.
thread_local WidgetHost* launching = nullptr;
thread_local std::vector<WidgetConfiguration>* launchingWidgets = nullptr;

}  // namespace

int WidgetRuntime::run(std::vector<WidgetConfiguration> widgets) {
  // Outside launch, or on another thread, the pointers are null; launch turns a nonzero status
  // from the entry point into an exception.
  if (launching == nullptr || launchingWidgets == nullptr) return 1;
  for (WidgetConfiguration& widget : widgets) launchingWidgets->push_back(std::move(widget));
  return 0;
}

WidgetHost::WidgetHost(WidgetCenter& center) : center_(center) {}

WidgetHost::~WidgetHost() = default;

void WidgetHost::launch(const std::function<int()>& entryPoint) {
  std::vector<WidgetConfiguration> registered;
  int status = 0;
  {
    launching = this;
    launchingWidgets = &registered;
    // The pointers must not outlive registered, also when the entry point throws.
    const lc::ScopeExit reset([] {
      launching = nullptr;
      launchingWidgets = nullptr;
    });
    status = entryPoint();
  }
  if (status != 0) {
    throw WidgetContractError("the extension's entry point failed with " + std::to_string(status));
  }
  if (registered.empty()) throw WidgetContractError("the extension registered no widget");
  // Reached only after both checks, so a launch that fails them adds nothing to widgets_.
  for (WidgetConfiguration& widget : registered) widgets_.push_back(std::move(widget));
}

const WidgetConfiguration& WidgetHost::widget(std::string_view kind) const {
  for (const WidgetConfiguration& widget : widgets_) {
    if (widget.kind() == kind) return widget;
  }
  throw std::out_of_range("no widget of kind " + std::string(kind));
}

AnyEntry WidgetHost::placeholder(std::string_view kind,
                                 const TimelineProviderContext& context) const {
  return widget(kind).placeholder(context);
}

AnyEntry WidgetHost::snapshot(std::string_view kind, const TimelineProviderContext& context) const {
  std::optional<AnyEntry> result;
  int calls = 0;
  widget(kind).getSnapshot(context, [&](AnyEntry entry) {
    ++calls;
    result.emplace(std::move(entry));
  });
  // The completion has to run exactly once before getSnapshot returns, which also guarantees that
  // result holds a value below.
  if (calls != 1) {
    throw WidgetContractError("snapshot completion called " + std::to_string(calls) + " times");
  }
  return *std::move(result);
}

Timeline<AnyEntry> WidgetHost::timeline(std::string_view kind,
                                        const TimelineProviderContext& context) const {
  std::optional<Timeline<AnyEntry>> result;
  int calls = 0;
  widget(kind).getTimeline(context, [&](Timeline<AnyEntry> timeline) {
    ++calls;
    result.emplace(std::move(timeline));
  });
  if (calls != 1) {
    throw WidgetContractError("timeline completion called " + std::to_string(calls) + " times");
  }
  // entryAt relies on this when it takes the front entry.
  if (result->entries.empty()) throw WidgetContractError("a timeline without entries");
  return *std::move(result);
}

AnyEntry WidgetHost::entryAt(std::string_view kind, const TimelineProviderContext& context,
                             double now) {
  const std::uint64_t reloads = center_.reloadCount(kind);
  auto found = kept_.find(kind);
  if (found == kept_.end() || found->second.reloadCount != reloads ||
      now >= found->second.timeline.policy.after) {
    // Read the count before asking, so a reload requested while the provider
    // runs leads to another request next time.
    Kept fresh{timeline(kind, context), reloads};
    // If timeline throws, this is not reached and the timeline kept before stays.
    found = kept_.insert_or_assign(std::string(kind), std::move(fresh)).first;
  }
  const std::vector<AnyEntry>& entries = found->second.timeline.entries;
  // With entries dated 10, 20 and 30 and now at 25, the one dated 20 is shown. At 5 all lie ahead,
  // and the first entry stands in.
  const AnyEntry* shown = &entries.front();
  for (const AnyEntry& entry : entries) {
    if (entry.date() <= now && entry.date() >= shown->date()) shown = &entry;
  }
  return *shown;
}

ViewNode WidgetHost::view(std::string_view kind, const AnyEntry& entry,
                          const EnvironmentValues& environment) const {
  ViewNode content = widget(kind).view(entry, environment);
  ViewNode root;
  // Content that is already a widget node becomes the root itself instead of being nested in a
  // second one; its family and scheme are then overwritten from the environment.
  if (content.type == ViewType::widget) {
    root = std::move(content);
  } else {
    root.type = ViewType::widget;
    root.children.push_back(std::move(content));
  }
  root.family = environment.widgetFamily;
  root.scheme = environment.colorScheme;
  return root;
}

bool WidgetHost::perform(AppIntent& intent, std::string_view kind) {
  // Atomic because the center runs observers on the thread that requests the reload, which need
  // not be this one.
  std::atomic<bool> requested = false;
  const std::string wanted(kind);
  const std::uint64_t token = center_.addObserver([&](const std::string& reloaded) {
    if (reloaded.empty() || reloaded == wanted) requested = true;
  });
  {
    // The observer refers to locals here, so it is removed even when the intent throws.
    const lc::ScopeExit stopObserving([&] { center_.removeObserver(token); });
    intent.perform();
  }
  return requested;
}

bool WidgetHost::tap(const ViewNode& button, std::string_view kind) {
  if (button.type != ViewType::button || !button.intent) {
    throw std::invalid_argument("not a button with an intent");
  }
  if (button.disabled) throw std::invalid_argument("the button is disabled");
  return perform(*button.intent, kind);
}

}  // namespace widgethost
