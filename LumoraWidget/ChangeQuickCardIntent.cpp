#include "LumoraWidget/ChangeQuickCardIntent.h"

#include <exception>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuivoWidget.h"
#include "WidgetHost/WidgetCenter.h"

namespace lumora {
namespace {

// What a tap reads of the snapshot: every key the widget's reading checks,
// checked the same way (the same decoder, the same validation), but the
// card texts only for being non-empty strings and the due dates of the
// studied words only for being numbers. Neither is kept: a tap needs the
// revision and the card order at its instant, not what the cards say.
struct CheckedText {
  bool empty = true;
};

struct CheckedInstants {};

struct TapCard {
  std::string id;
  std::optional<std::string> wordID;
  CheckedText term;
  CheckedText meaningVi;
  CheckedText subtitle;
  std::optional<lc::Instant> dueAt;
};

struct TapSnapshot {
  std::int64_t schemaVersion = 0;
  std::string revision;
  lc::Instant updatedAt = {};
  std::vector<TapCard> cards;
  CheckedInstants dueDates;
  std::int64_t dailyGoal = 0;
  std::vector<lc::ReviewEvent> recentNewReviews;
};

}  // namespace
}  // namespace lumora

template <>
struct lc::json::Coder<lumora::CheckedText> {
  static lumora::CheckedText read(Element element) {
    return {.empty = readString(element).empty()};
  }
};

template <>
struct lc::json::Coder<lumora::CheckedInstants> {
  static lumora::CheckedInstants read(Element element) {
    std::size_t index = 0;
    for (const Element item : readArray(element)) {
      try {
        static_cast<void>(json::read<Instant>(item));
      } catch (DecodingError& error) {
        error.prependIndex(index);
        throw;
      }
      ++index;
    }
    return {};
  }
};

// The keys as lc::WidgetStudyCard and lc::QuickPracticeSnapshot declare them.
template <>
inline constexpr auto lc::json::fieldsOf<lumora::TapCard> = std::tuple{
    json::key("id", &lumora::TapCard::id),
    json::key("wordID", &lumora::TapCard::wordID),
    json::key("term", &lumora::TapCard::term),
    json::key("meaningVi", &lumora::TapCard::meaningVi),
    json::key("subtitle", &lumora::TapCard::subtitle),
    json::key("dueAt", &lumora::TapCard::dueAt),
};

template <>
inline constexpr auto lc::json::fieldsOf<lumora::TapSnapshot> = std::tuple{
    json::key("schemaVersion", &lumora::TapSnapshot::schemaVersion),
    json::key("revision", &lumora::TapSnapshot::revision),
    json::key("updatedAt", &lumora::TapSnapshot::updatedAt),
    json::key("cards", &lumora::TapSnapshot::cards),
    json::key("dueDates", &lumora::TapSnapshot::dueDates),
    json::key("dailyGoal", &lumora::TapSnapshot::dailyGoal),
    json::key("recentNewReviews", &lumora::TapSnapshot::recentNewReviews),
};

namespace lumora {
namespace {

// The stored snapshot as far as a tap needs it, or nothing when the
// widget's own reading (QuickPracticeSharedStore::readSnapshot) would find
// no usable snapshot. The cards keep their ids, kinds and due dates; a text
// is a one-character stand-in when present, so the snapshot's validation
// judges it as it would the real one. Only apply() sees this snapshot.
std::optional<lc::QuickPracticeSnapshot> readSnapshotForTap(const QuickPracticeSharedStore& store) {
  try {
    lc::json::DocumentBuffer buffer;
    if (!lc::readFileBounded(store.directory() / QuickPracticeSharedStore::snapshotFileName,
                             QuickPracticeSharedStore::maximumSnapshotBytes, buffer.get())) {
      return std::nullopt;
    }
    TapSnapshot read = lc::json::decode<TapSnapshot>(buffer.bytes());
    const auto text = [](CheckedText checked) { return std::string(checked.empty ? "" : "-"); };
    std::vector<lc::WidgetStudyCard> cards;
    cards.reserve(read.cards.size());
    for (TapCard& card : read.cards) {
      cards.push_back({.id = std::move(card.id),
                       .wordID = std::move(card.wordID),
                       .term = text(card.term),
                       .meaningVi = text(card.meaningVi),
                       .subtitle = text(card.subtitle),
                       .dueAt = card.dueAt});
    }
    lc::QuickPracticeSnapshot snapshot{.schemaVersion = read.schemaVersion,
                                       .revision = std::move(read.revision),
                                       .updatedAt = read.updatedAt,
                                       .cards = std::move(cards),
                                       .dueDates = {},
                                       .dailyGoal = read.dailyGoal,
                                       .recentNewReviews = std::move(read.recentNewReviews)};
    return std::move(snapshot).validated();
  } catch (const std::exception&) {
    return std::nullopt;
  }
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
