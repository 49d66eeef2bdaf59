// The action behind the widget's buttons: reveal a card's meaning, hide it,
// or move to the next card. The view fills one per button with the snapshot
// revision and card id it was drawn for and the action; on a tap the host
// runs perform, which updates widget-interaction.json under the store's lock
// and asks for the widget to be redrawn.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/Instant.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "WidgetHost/AppIntent.h"

namespace lumora {

class ChangeQuickCardIntent final : public widgethost::AppIntent {
 public:
  static constexpr std::string_view intentTitle = "Luyện nhanh một từ";
  // The accepted values of `action`, compared exactly.
  static constexpr std::array<std::string_view, 3> actions = {"reveal", "hide", "next"};

  widgethost::IntentParameter revision{"revision", "Phiên bản nội dung"};
  widgethost::IntentParameter cardID{"cardID", "Thẻ hiện tại"};
  widgethost::IntentParameter action{"action", "Thao tác"};

  // All parameters unset (the system's constructor).
  ChangeQuickCardIntent() = default;
  ChangeQuickCardIntent(std::string revision, std::string cardID, std::string action);

  [[nodiscard]] std::string_view title() const override { return intentTitle; }
  [[nodiscard]] std::vector<const widgethost::IntentParameter*> parameters() const override {
    return {&revision, &cardID, &action};
  }

  // An action outside the accepted list: nothing happens, no reload.
  // Otherwise, with a store, applies the tap under the lock (its failures
  // propagate, and then no reload is requested), and asks for a reload of
  // the widget's timelines: also for an outdated tap and without a store,
  // so an outdated picture is replaced.
  widgethost::IntentResult perform() override;

  // The read-apply-write run under the lock: with a usable snapshot, applies
  // the tap to the stored interaction at `at` and writes it when it
  // changed. Answers whether it wrote.
  static bool applyCardAction(const QuickPracticeSharedStore& store, std::string_view revision,
                              std::string_view cardID, std::optional<bool> reveal, lc::Instant at,
                              const lc::Calendar& calendar);

  // "next" is nothing, "reveal" yes, "hide" no; nothing for other texts too
  // (check the action first).
  [[nodiscard]] static std::optional<bool> revealFlag(std::string_view action);
  [[nodiscard]] static bool isAccepted(std::string_view action);
};

}  // namespace lumora
