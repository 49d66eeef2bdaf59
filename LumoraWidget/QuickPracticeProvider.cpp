/*
 * Answers the host's requests from one path: getSnapshot and getTimeline both hand on what
 * makeEntry builds, while placeholder takes only the time from the services. The completion is
 * called before either request returns.
 */
#include "LumoraWidget/QuickPracticeProvider.h"

#include <utility>

#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"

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
  // Worked out before the entry is moved into the timeline: an entry dated 1000 asks for a reload
  // at or after 1900.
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
    // Read in place: the entry keeps the bytes, its cards' texts are views.
    if (auto stored = detail::StoredSnapshot::read(
            store->directory() / QuickPracticeSharedStore::snapshotFileName,
            QuickPracticeSharedStore::maximumSnapshotBytes)) {
      // A null result leaves the optional empty, so an EntrySnapshot built here never holds a null
      // pointer. The interaction below is read either way.
      entry.snapshot.emplace(std::move(stored));
    }
    entry.interaction = store->readInteraction();
  }
  return entry;
}

}  // namespace lumora
