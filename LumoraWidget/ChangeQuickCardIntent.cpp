#include "LumoraWidget/ChangeQuickCardIntent.h"

#include <optional>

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

ChangeQuickCardIntent::Outcome ChangeQuickCardIntent::performTap() {
  const std::optional<lc::CardAction> tapped =
      action.value() ? lc::cardActionFromRawValue(*action.value()) : std::nullopt;
  if (!tapped) return Outcome::unknownAction;
  const std::shared_ptr<const ExtensionServices> services = ExtensionServices::current();
  Outcome outcome = Outcome::noContainer;
  if (const auto store = QuickPracticeSharedStore::make(*services)) {
    const bool wrote = store->withInteractionLock([&] {
      // "Now" is read under the lock: the tap is judged when it is handled.
      return applyCardAction(*store,
                             {.revision = revision.text(),
                              .cardID = cardID.text(),
                              .action = *tapped,
                              .at = services->now()},
                             services->currentCalendar());
    });
    outcome = wrote ? Outcome::written : Outcome::unchanged;
  }
  widgethost::WidgetCenter::shared().reloadTimelines(QuivoWidget::kind);
  return outcome;
}

widgethost::IntentResult ChangeQuickCardIntent::perform() {
  static_cast<void>(performTap());
  return widgethost::IntentResult::result();
}

bool ChangeQuickCardIntent::applyCardAction(const QuickPracticeSharedStore& store,
                                            const lc::CardTap& tap, const lc::Calendar& calendar) {
  const std::optional<lc::QuickPracticeSnapshot> snapshot = store.readSnapshot();
  if (!snapshot) return false;
  lc::QuickPracticeInteraction interaction = store.readInteraction();
  if (!interaction.apply(*snapshot, tap, calendar)) return false;
  store.writeInteraction(interaction);
  return true;
}

}  // namespace lumora
