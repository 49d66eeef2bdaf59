// What the learner sees: one entry drawn as the small widget (the card
// only) or the medium one (the card, the due count and three shortcuts into
// the app), in the light or dark scheme. It decides nothing about
// scheduling: the interaction names the current card and whether it is
// revealed, the snapshot gives the eligible cards and the due count, all at
// the entry's date. Buttons carry ChangeQuickCardIntent; links and the tap
// on the widget open deep links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/quickpractice/WidgetStudyCard.h"
#include "LumoraWidget/QuickPracticeEntry.h"
#include "WidgetHost/ViewNode.h"
#include "WidgetHost/WidgetFamily.h"

namespace lumora {

// The texts the widget shows. Each is a localisation key; the widget ships
// no translation table, so each is shown as written.
namespace strings {
inline constexpr const char* header = "QUIVO";
inline constexpr const char* welcomeTitle = "Một phút ôn từ";
inline constexpr const char* nothingDueTitle = "Chưa có thẻ cần ôn";
inline constexpr const char* openAppHint = "Mở app để bắt đầu phiên học.";
inline constexpr const char* studyNow = "Ôn ngay →";
inline constexpr const char* reveal = "Hiện nghĩa";
inline constexpr const char* hide = "Ẩn nghĩa";
inline constexpr const char* nextCard = "Thẻ tiếp theo";
inline constexpr const char* dueCountFormat = "%lld từ đến hạn";
inline constexpr const char* study = "Ôn từ";
inline constexpr const char* insights = "Insight";
inline constexpr const char* speaking = "Luyện nói";
// Shown verbatim, like the card's own texts.
inline constexpr const char* meaningPlaceholder = "Thử nhớ nghĩa của từ";
}  // namespace strings

namespace palette {
// background: light 0.96, 0.98, 0.95; dark 0.11, 0.15, 0.17
[[nodiscard]] widgethost::DynamicColor background();
// accent: light 0.08, 0.37, 0.33; dark 0.56, 0.75, 0.71
[[nodiscard]] widgethost::DynamicColor accent();
}  // namespace palette

// The due count line: "3 từ đến hạn".
[[nodiscard]] std::string dueCountLine(std::int64_t count);

class QuickPracticeWidgetView {
 public:
  // Everything the view derives from an entry, computed once at its date.
  struct State {
    std::optional<lc::WidgetStudyCard> currentCard;
    bool revealed = false;
    std::size_t eligibleCount = 0;
    std::int64_t dueCount = 0;
    bool hasSnapshot = false;
  };

  // `calendar` is the device's current calendar (day boundaries for the
  // new-word allowance).
  QuickPracticeWidgetView(const QuickPracticeEntry& entry, const lc::Calendar& calendar);

  [[nodiscard]] const State& state() const { return state_; }
  // The "widget" root: container background, tap URL, content.
  [[nodiscard]] widgethost::ViewNode body(const widgethost::EnvironmentValues& environment) const;

 private:
  [[nodiscard]] widgethost::ViewNode mainColumn(widgethost::WidgetFamily family) const;
  [[nodiscard]] widgethost::ViewNode sideColumn() const;

  std::string revision_;
  State state_;
};

}  // namespace lumora
