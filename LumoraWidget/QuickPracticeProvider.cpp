#include "LumoraWidget/QuickPracticeProvider.h"

#include "LumoraWidget/QuickPracticeSharedStore.h"

namespace lumora {

QuickPracticeEntry QuickPracticeProvider::placeholder(
    const widgethost::TimelineProviderContext& /*context*/) const {
  return QuickPracticeEntry{.date = ExtensionServices::current()->now()};
}

void QuickPracticeProvider::getSnapshot(
    const widgethost::TimelineProviderContext& /*context*/,
    const std::function<void(QuickPracticeEntry)>& completion) const {
  completion(makeEntry());
}

void QuickPracticeProvider::getTimeline(
    const widgethost::TimelineProviderContext& /*context*/,
    const std::function<void(widgethost::Timeline<QuickPracticeEntry>)>& completion) const {
  QuickPracticeEntry entry = makeEntry();
  const auto policy =
      widgethost::TimelineReloadPolicy::atOrAfter(entry.date.seconds + reloadInterval);
  widgethost::Timeline<QuickPracticeEntry> timeline{{}, policy};
  timeline.entries.push_back(std::move(entry));
  completion(std::move(timeline));
}

QuickPracticeEntry QuickPracticeProvider::makeEntry() {
  return makeEntry(*ExtensionServices::current());
}

QuickPracticeEntry QuickPracticeProvider::makeEntry(const ExtensionServices& services) {
  const std::optional<QuickPracticeSharedStore> store = QuickPracticeSharedStore::make(services);
  QuickPracticeEntry entry{.date = services.now()};
  if (store) {
    entry.snapshot = store->readSnapshot();
    entry.interaction = store->readInteraction();
  }
  return entry;
}

}  // namespace lumora
