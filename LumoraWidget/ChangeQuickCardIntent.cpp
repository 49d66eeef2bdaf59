#include "LumoraWidget/ChangeQuickCardIntent.h"

#include <algorithm>

#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuivoWidget.h"
#include "WidgetHost/WidgetCenter.h"

namespace lumora {

ChangeQuickCardIntent::ChangeQuickCardIntent(std::string revisionValue, std::string cardIDValue,
                                             std::string actionValue) {
  revision.set(std::move(revisionValue));
  cardID.set(std::move(cardIDValue));
  action.set(std::move(actionValue));
}

bool ChangeQuickCardIntent::isAccepted(std::string_view action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

std::optional<bool> ChangeQuickCardIntent::revealFlag(std::string_view action) {
  if (action == "reveal") return true;
  if (action == "hide") return false;
  return std::nullopt;
}

widgethost::IntentResult ChangeQuickCardIntent::perform() {
  if (!action.value() || !isAccepted(*action.value())) return widgethost::IntentResult::result();
  const std::shared_ptr<const ExtensionServices> services = ExtensionServices::current();
  if (const auto store = QuickPracticeSharedStore::make(*services)) {
    const std::optional<bool> reveal = revealFlag(action.text());
    store->withInteractionLock([&] {
      // "Now" is read under the lock: the tap is judged when it is handled.
      return applyCardAction(*store, revision.text(), cardID.text(), reveal, services->now(),
                             services->currentCalendar());
    });
  }
  widgethost::WidgetCenter::shared().reloadTimelines(QuivoWidget::kind);
  return widgethost::IntentResult::result();
}

bool ChangeQuickCardIntent::applyCardAction(const QuickPracticeSharedStore& store,
                                            std::string_view revision, std::string_view cardID,
                                            std::optional<bool> reveal, lc::Instant at,
                                            const lc::Calendar& calendar) {
  const std::optional<lc::QuickPracticeSnapshot> snapshot = store.readSnapshot();
  if (!snapshot) return false;
  lc::QuickPracticeInteraction interaction = store.readInteraction();
  if (!interaction.apply(*snapshot, revision, cardID, reveal, at, calendar)) return false;
  store.writeInteraction(interaction);
  return true;
}

}  // namespace lumora
