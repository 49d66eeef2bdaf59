// The action behind the widget's buttons: reveal a card's meaning, hide it,
// or move to the next card. The view fills one per button with the snapshot
// revision and card id it was drawn for and the action; on a tap the host
// runs perform, which updates widget-interaction.json under the store's lock
// and asks for the widget to be redrawn.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/quickpractice/CardAction.h"
#include "LearningCore/quickpractice/QuickPracticeInteraction.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "WidgetHost/AppIntent.h"

namespace lumora {

class ChangeQuickCardIntent final : public widgethost::AppIntent {
 public:
  static constexpr std::string_view intentTitle = "Luyện nhanh một từ";

  widgethost::IntentParameter revision{"revision", "Phiên bản nội dung"};
  widgethost::IntentParameter cardID{"cardID", "Thẻ hiện tại"};
  widgethost::IntentParameter action{"action", "Thao tác"};

  // All parameters unset (the system's constructor).
  ChangeQuickCardIntent() = default;
  // `action` as the system hands it over: any text; only the raw names of
  // lc::CardAction are acted on.
  ChangeQuickCardIntent(std::string revisionValue, std::string cardIDValue,
                        std::string actionValue);
  ChangeQuickCardIntent(std::string revisionValue, std::string cardIDValue,
                        lc::CardAction actionValue)
      : ChangeQuickCardIntent(std::move(revisionValue), std::move(cardIDValue),
                              std::string(lc::rawValue(actionValue))) {}

  [[nodiscard]] std::string_view title() const override { return intentTitle; }
  [[nodiscard]] std::vector<const widgethost::IntentParameter*> parameters() const override {
    return {&revision, &cardID, &action};
  }

  // What a tap came to.
  enum class Outcome {
    unknownAction,  // the action names no lc::CardAction: nothing done, no reload
    noContainer,    // the installed services have no shared container: reloaded only
    unchanged,      // an outdated tap, or no usable snapshot: nothing written, reloaded
    written,        // widget-interaction.json was written, then reloaded
  };

  // An action that names no lc::CardAction: nothing happens, no reload.
  // Otherwise, with a store, applies the tap under the lock (its failures
  // propagate, and then no reload is requested), and asks for a reload of
  // the widget's timelines: also for an outdated tap and without a store,
  // so an outdated picture is replaced. Answers which of these it was.
  Outcome performTap();

  // The host's entry point: performTap(), its outcome dropped (the host
  // only redraws).
  widgethost::IntentResult perform() override;

  // The read-apply-write run under the lock: with a usable snapshot, applies
  // the tap to the stored interaction and writes it when it changed.
  // Answers whether it wrote.
  static bool applyCardAction(const QuickPracticeSharedStore& store, const lc::CardTap& tap,
                              const lc::Calendar& calendar);
};

}  // namespace lumora
