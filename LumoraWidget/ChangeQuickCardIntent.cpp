#include "LumoraWidget/ChangeQuickCardIntent.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuivoWidget.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"
#include "WidgetHost/WidgetCenter.h"

namespace lumora {
namespace {

// A tap needs the snapshot's revision and its card order at the tap's
// instant, not what the cards say: it reads the document with the widget's
// fast reading (detail/SnapshotInPlace.h), keeping the revision, the daily
// goal, the recent new-word reviews and each card's id, kind and due date;
// the card texts become a one-character stand-in when present (so that
// validation judges them as it would the real ones) and the studied words'
// due dates are checked, not kept. When the fast reading declines, the
// widget's own reading (QuickPracticeSharedStore::readSnapshot) decides, so
// a tap finds a snapshot usable exactly when the widget does.
std::optional<lc::QuickPracticeSnapshot> skim(const lc::ReadBuffer& buffer) {
  detail::SnapshotView view;
  detail::EscapedTexts escaped;
  if (!detail::readSnapshotInPlace(buffer.bytes(), buffer.padding(), detail::DueDates::check,
                                   view, escaped)) {
    return std::nullopt;
  }
  const auto standIn = [](std::string_view text) { return std::string(text.empty() ? "" : "-"); };
  lc::QuickPracticeSnapshot snapshot{.schemaVersion = view.schemaVersion,
                                     .revision = std::string(view.revision),
                                     .updatedAt = view.updatedAt,
                                     .cards = {},
                                     .dueDates = {},
                                     .dailyGoal = view.dailyGoal,
                                     .recentNewReviews = std::move(view.recentNewReviews)};
  snapshot.cards.reserve(view.cards.size());
  for (const detail::CardView& card : view.cards) {
    snapshot.cards.push_back(lc::WidgetStudyCard{
        .id = std::string(card.id),
        .wordID = card.wordID ? std::optional<std::string>(std::string(*card.wordID))
                              : std::nullopt,
        .term = standIn(card.term),
        .meaningVi = standIn(card.meaningVi),
        .subtitle = standIn(card.subtitle),
        .dueAt = card.dueAt,
    });
  }
  return snapshot;
}

// The stored snapshot as far as a tap needs it, or nothing when the widget
// would find no usable snapshot.
std::optional<lc::QuickPracticeSnapshot> readSnapshotForTap(const QuickPracticeSharedStore& store) {
  try {
    lc::json::DocumentBuffer buffer;
    if (!lc::readFileBounded(store.directory() / QuickPracticeSharedStore::snapshotFileName,
                             QuickPracticeSharedStore::maximumSnapshotBytes, buffer.get())) {
      return std::nullopt;
    }
    if (std::optional<lc::QuickPracticeSnapshot> skimmed = skim(buffer.get())) {
      return std::move(*skimmed).validated();
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return store.readSnapshot();
}

}  // namespace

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
  const std::optional<lc::QuickPracticeSnapshot> snapshot = readSnapshotForTap(store);
  if (!snapshot) return false;
  lc::QuickPracticeInteraction interaction = store.readInteraction();
  if (!interaction.apply(*snapshot, tap, calendar)) return false;
  store.writeInteraction(interaction);
  return true;
}

}  // namespace lumora
