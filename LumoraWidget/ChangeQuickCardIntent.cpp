#include "LumoraWidget/ChangeQuickCardIntent.h"

#include <simdjson.h>

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/scheduling/detail/RatingJson.h"
#include "LumoraWidget/ExtensionServices.h"
#include "LumoraWidget/QuivoWidget.h"
#include "WidgetHost/WidgetCenter.h"

namespace lumora {
namespace {

namespace ondemand = simdjson::ondemand;

// A tap needs the snapshot's revision and its card order at the tap's
// instant, not what the cards say: this reading goes once through the
// document with simdjson's On-Demand front end and keeps the revision, the
// daily goal, the recent new-word reviews and each card's id, kind and due
// date; it checks the card texts (strings, empty or not) and the studied
// words' due dates (numbers) without keeping them. It vouches only for
// documents it read entirely: any key it does not know, a repeated or
// missing key, a value of an unexpected form or trailing bytes make it
// decline, and the widget's own reading (QuickPracticeSharedStore::
// readSnapshot) decides instead. So a tap finds a snapshot usable exactly
// when the widget does.
class SnapshotSkim {
 public:
  explicit SnapshotSkim(const lc::ReadBuffer& buffer) : buffer_(buffer) {}

  // The snapshot as far as a tap needs it, card texts replaced by a
  // one-character stand-in when present (so that validation judges them as
  // it would the real ones); nothing when declined.
  std::optional<lc::QuickPracticeSnapshot> read() {
    thread_local ondemand::parser parser;
    const std::string_view bytes = buffer_.bytes();
    ondemand::document document;
    if (parser.iterate(bytes.data(), bytes.size(), bytes.size() + buffer_.padding())
            .get(document)) {
      return std::nullopt;
    }
    ondemand::object object;
    if (document.get_object().get(object)) return std::nullopt;
    lc::QuickPracticeSnapshot snapshot{.schemaVersion = 0,
                                       .revision = {},
                                       .updatedAt = {},
                                       .cards = {},
                                       .dueDates = {},
                                       .dailyGoal = 0,
                                       .recentNewReviews = {}};
    unsigned seen = 0;
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return std::nullopt;
      ondemand::value value;
      if (field.value().get(value)) return std::nullopt;
      const unsigned bit = once(seen, key,
                                {"schemaVersion", "revision", "updatedAt", "cards", "dueDates",
                                 "dailyGoal", "recentNewReviews"});
      bool read = false;
      switch (bit) {
        case 1: read = !value.get_int64().get(snapshot.schemaVersion); break;
        case 2: read = text(value, snapshot.revision); break;
        case 4: read = instant(value, snapshot.updatedAt); break;
        case 8: read = cards(value, snapshot.cards); break;
        case 16: read = dueDates(value); break;
        case 32: read = !value.get_int64().get(snapshot.dailyGoal); break;
        case 64: read = reviews(value, snapshot.recentNewReviews); break;
        default: break;
      }
      if (!read) return std::nullopt;
    }
    // Nothing may follow the object.
    const char* after = nullptr;
    if (seen != 127 || document.current_location().get(after) != simdjson::OUT_OF_BOUNDS) {
      return std::nullopt;
    }
    return snapshot;
  }

 private:
  // The bit of `key` among `names`, once: 0 for an unknown or repeated key.
  static unsigned once(unsigned& seen, std::string_view key,
                       std::initializer_list<std::string_view> names) {
    unsigned bit = 1;
    for (const std::string_view name : names) {
      if (key == name) {
        if ((seen & bit) != 0) return 0;
        seen |= bit;
        return bit;
      }
      bit <<= 1;
    }
    return 0;
  }

  static bool text(ondemand::value& value, std::string& out) {
    std::string_view view;
    if (value.get_string().get(view)) return false;
    out.assign(view);
    return true;
  }

  static bool checkedText(ondemand::value& value, std::string& out) {
    std::string_view view;
    if (value.get_string().get(view)) return false;
    out.clear();
    if (!view.empty()) out.push_back('-');
    return true;
  }

  static bool instant(ondemand::value& value, lc::Instant& out) {
    return !value.get_double().get(out.seconds);
  }

  static bool dueDates(ondemand::value& value) {
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto item : array) {
      double seconds = 0;
      if (item.get_double().get(seconds)) return false;
    }
    return true;
  }

  static bool cards(ondemand::value& value, std::vector<lc::WidgetStudyCard>& out) {
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto item : array) {
      ondemand::object object;
      if (item.get_object().get(object)) return false;
      lc::WidgetStudyCard card;
      unsigned seen = 0;
      for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key)) return false;
        ondemand::value member;
        if (field.value().get(member)) return false;
        const unsigned bit =
            once(seen, key, {"id", "wordID", "term", "meaningVi", "subtitle", "dueAt"});
        bool read = false;
        switch (bit) {
          case 1: read = text(member, card.id); break;
          case 2:
            read = optional(member, [&] { return text(member, card.wordID.emplace()); });
            break;
          case 4: read = checkedText(member, card.term); break;
          case 8: read = checkedText(member, card.meaningVi); break;
          case 16: read = checkedText(member, card.subtitle); break;
          case 32:
            read = optional(member, [&] { return instant(member, card.dueAt.emplace()); });
            break;
          default: break;
        }
        if (!read) return false;
      }
      // An optional key may be absent; the others must be there.
      if ((seen | 2 | 32) != 63) return false;
      out.push_back(std::move(card));
      if (out.size() > lc::QuickPracticeSnapshot::maximumCardCount) return false;
    }
    return true;
  }

  template <class Read>
  static bool optional(ondemand::value& value, Read read) {
    bool null = false;
    if (value.is_null().get(null)) return false;
    return null || read();
  }

  static bool reviews(ondemand::value& value, std::vector<lc::ReviewEvent>& out) {
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto item : array) {
      ondemand::object object;
      if (item.get_object().get(object)) return false;
      lc::ReviewEvent review;
      unsigned seen = 0;
      for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key)) return false;
        ondemand::value member;
        if (field.value().get(member)) return false;
        const unsigned bit = once(seen, key, {"id", "wordID", "at", "rating", "wasNew", "wasDue"});
        bool read = false;
        std::string_view rating;
        switch (bit) {
          case 1: read = text(member, review.id); break;
          case 2: read = text(member, review.wordID); break;
          case 4: read = instant(member, review.at); break;
          case 8: {
            const auto named = member.get_string().get(rating)
                                   ? std::nullopt
                                   : lc::json::enumFromRaw<lc::Rating>(rating);
            if (named) review.rating = *named;
            read = named.has_value();
            break;
          }
          case 16: read = !member.get_bool().get(review.wasNew); break;
          case 32: read = !member.get_bool().get(review.wasDue); break;
          default: break;
        }
        if (!read) return false;
      }
      if (seen != 63) return false;
      out.push_back(std::move(review));
    }
    return true;
  }

  const lc::ReadBuffer& buffer_;
};

// The stored snapshot as far as a tap needs it, or nothing when the widget
// would find no usable snapshot.
std::optional<lc::QuickPracticeSnapshot> readSnapshotForTap(const QuickPracticeSharedStore& store) {
  try {
    lc::json::DocumentBuffer buffer;
    if (!lc::readFileBounded(store.directory() / QuickPracticeSharedStore::snapshotFileName,
                             QuickPracticeSharedStore::maximumSnapshotBytes, buffer.get())) {
      return std::nullopt;
    }
    if (std::optional<lc::QuickPracticeSnapshot> skimmed = SnapshotSkim(buffer.get()).read()) {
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
