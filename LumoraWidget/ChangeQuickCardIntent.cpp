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
    const bool read = members(object, seen,
                              {"schemaVersion", "revision", "updatedAt", "cards", "dueDates",
                               "dailyGoal", "recentNewReviews"},
                              [&](unsigned bit, ondemand::value& value) {
                                switch (bit) {
                                  case 1: return !value.get_int64().get(snapshot.schemaVersion);
                                  case 2: return text(value, snapshot.revision);
                                  case 4: return instant(value, snapshot.updatedAt);
                                  case 8: return cards(value, snapshot.cards);
                                  case 16: return dueDates(value);
                                  case 32: return !value.get_int64().get(snapshot.dailyGoal);
                                  case 64: return reviews(value, snapshot.recentNewReviews);
                                  default: return false;
                                }
                              });
    // Nothing may follow the object.
    const char* after = nullptr;
    if (!read || seen != 127 || document.current_location().get(after) != simdjson::OUT_OF_BOUNDS) {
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

  // Reads each member of `object` through `read(bit, value)`, `bit` being
  // its key's among `names` (0 for an unknown or repeated key); false as
  // soon as a member cannot be read.
  template <class Read>
  static bool members(ondemand::object& object, unsigned& seen,
                      std::initializer_list<std::string_view> names, Read read) {
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      ondemand::value value;
      if (field.value().get(value)) return false;
      if (!read(once(seen, key, names), value)) return false;
    }
    return true;
  }

  // Reads each element of an array of objects through `read(object)`.
  template <class Read>
  static bool objects(ondemand::value& value, Read read) {
    ondemand::array array;
    if (value.get_array().get(array)) return false;
    for (auto item : array) {
      ondemand::object object;
      if (item.get_object().get(object) || !read(object)) return false;
    }
    return true;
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
    return objects(value, [&](ondemand::object& object) {
      lc::WidgetStudyCard card;
      unsigned seen = 0;
      const bool read = members(
          object, seen, {"id", "wordID", "term", "meaningVi", "subtitle", "dueAt"},
          [&](unsigned bit, ondemand::value& member) {
            switch (bit) {
              case 1: return text(member, card.id);
              case 2: return optional(member, [&] { return text(member, card.wordID.emplace()); });
              case 4: return checkedText(member, card.term);
              case 8: return checkedText(member, card.meaningVi);
              case 16: return checkedText(member, card.subtitle);
              case 32:
                return optional(member, [&] { return instant(member, card.dueAt.emplace()); });
              default: return false;
            }
          });
      // An optional key may be absent; the others must be there.
      if (!read || (seen | 2 | 32) != 63) return false;
      out.push_back(std::move(card));
      return out.size() <= lc::QuickPracticeSnapshot::maximumCardCount;
    });
  }

  template <class Read>
  static bool optional(ondemand::value& value, Read read) {
    bool null = false;
    if (value.is_null().get(null)) return false;
    return null || read();
  }

  static bool reviews(ondemand::value& value, std::vector<lc::ReviewEvent>& out) {
    return objects(value, [&](ondemand::object& object) {
      lc::ReviewEvent review;
      unsigned seen = 0;
      const bool read = members(object, seen, {"id", "wordID", "at", "rating", "wasNew", "wasDue"},
                                [&](unsigned bit, ondemand::value& member) {
                                  switch (bit) {
                                    case 1: return text(member, review.id);
                                    case 2: return text(member, review.wordID);
                                    case 4: return instant(member, review.at);
                                    case 8: {
                                      std::string_view raw;
                                      if (member.get_string().get(raw)) return false;
                                      const auto rating = lc::json::enumFromRaw<lc::Rating>(raw);
                                      if (rating) review.rating = *rating;
                                      return rating.has_value();
                                    }
                                    case 16: return !member.get_bool().get(review.wasNew);
                                    case 32: return !member.get_bool().get(review.wasDue);
                                    default: return false;
                                  }
                                });
      if (!read || seen != 63) return false;
      out.push_back(std::move(review));
      return true;
    });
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
