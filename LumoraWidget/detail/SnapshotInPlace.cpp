#include "LumoraWidget/detail/SnapshotInPlace.h"

#include <simdjson.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <utility>

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LearningCore/scheduling/detail/RatingJson.h"

namespace lumora::detail {
namespace {

namespace ondemand = simdjson::ondemand;

// This thread's parser: its buffers grow to the largest document read and
// are kept.
ondemand::parser& threadParser() {
  thread_local ondemand::parser parser;
  return parser;
}

// The bit of `key` among `names`, once: 0 for an unknown or repeated key.
unsigned once(unsigned& seen, std::string_view key, std::initializer_list<std::string_view> names) {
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

// Reads each member of `object` through `read(bit, value)`, `bit` being its
// key's among `names` (0 for an unknown or repeated key); false as soon as
// a member cannot be read.
template <class Read>
bool members(ondemand::object& object, unsigned& seen,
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
bool objects(ondemand::value& value, Read read) {
  ondemand::array array;
  if (value.get_array().get(array)) return false;
  for (auto item : array) {
    ondemand::object object;
    if (item.get_object().get(object) || !read(object)) return false;
  }
  return true;
}

// Reads `read(document's object)` and checks that nothing follows it.
template <class Read>
bool document(std::string_view bytes, std::size_t padding, Read read) {
  ondemand::document document;
  if (threadParser().iterate(bytes.data(), bytes.size(), bytes.size() + padding).get(document)) {
    return false;
  }
  ondemand::object object;
  if (document.get_object().get(object) || !read(object)) return false;
  const char* after = nullptr;
  return document.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A string as a view into the document. The stage that found the document's
// structure has checked its UTF-8 and its control characters; only a string
// written with escapes is unescaped, into `escaped`.
bool text(ondemand::value& value, std::string_view& out, EscapedTexts& escaped) {
  std::string_view token = value.raw_json_token();
  while (!token.empty() && isSpace(token.back())) token.remove_suffix(1);
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
  token = token.substr(1, token.size() - 2);
  if (token.find('\\') == std::string_view::npos) {
    out = token;
    return true;
  }
  std::string_view unescaped;
  if (value.get_string().get(unescaped)) return false;
  out = escaped.emplace_back(unescaped);
  return true;
}

bool text(ondemand::value& value, std::string& out) {
  std::string_view view;
  if (value.get_string().get(view)) return false;
  out.assign(view);
  return true;
}

// A number as seconds. Integers of more than 19 digits are declined: the
// full reading's parser does not take them as On-Demand does.
bool instant(ondemand::value& value, lc::Instant& out) {
  const std::string_view token = value.raw_json_token();
  if (token.size() >= 20) {
    const std::size_t end = std::min(token.find_first_of(" \t\n\r"), token.size());
    if (token.substr(0, end).find_first_of(".eE") == std::string_view::npos) return false;
  }
  return !value.get_double().get(out.seconds);
}

template <class Read>
bool optional(ondemand::value& value, Read read) {
  bool null = false;
  if (value.is_null().get(null)) return false;
  return null || read();
}

bool dueDates(ondemand::value& value, DueDates mode, std::vector<lc::Instant>& out) {
  ondemand::array array;
  if (value.get_array().get(array)) return false;
  for (auto item : array) {
    ondemand::value number;
    lc::Instant dueAt;
    if (item.get(number) || !instant(number, dueAt)) return false;
    if (mode == DueDates::keep) out.push_back(dueAt);
  }
  return true;
}

bool cards(ondemand::value& value, std::vector<CardView>& out, EscapedTexts& escaped) {
  return objects(value, [&](ondemand::object& object) {
    if (out.size() == lc::QuickPracticeSnapshot::maximumCardCount) return false;
    CardView& card = out.emplace_back();
    unsigned seen = 0;
    const bool read = members(
        object, seen, {"id", "wordID", "term", "meaningVi", "subtitle", "dueAt"},
        [&](unsigned bit, ondemand::value& member) {
          switch (bit) {
            case 1: return text(member, card.id, escaped);
            case 2:
              return optional(member, [&] { return text(member, card.wordID.emplace(), escaped); });
            case 4: return text(member, card.term, escaped);
            case 8: return text(member, card.meaningVi, escaped);
            case 16: return text(member, card.subtitle, escaped);
            case 32: return optional(member, [&] { return instant(member, card.dueAt.emplace()); });
            default: return false;
          }
        });
    // An optional key may be absent; the others must be there.
    return read && (seen | 2 | 32) == 63;
  });
}

bool reviews(ondemand::value& value, std::vector<lc::ReviewEvent>& out) {
  return objects(value, [&](ondemand::object& object) {
    lc::ReviewEvent& review = out.emplace_back();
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
    return read && seen == 63;
  });
}

}  // namespace

lc::WidgetStudyCard CardView::owned() const {
  return lc::WidgetStudyCard{
      .id = std::string(id),
      .wordID = wordID ? std::optional<std::string>(std::string(*wordID)) : std::nullopt,
      .term = std::string(term),
      .meaningVi = std::string(meaningVi),
      .subtitle = std::string(subtitle),
      .dueAt = dueAt,
  };
}

SnapshotView SnapshotView::of(const lc::QuickPracticeSnapshot& snapshot) {
  SnapshotView view{.schemaVersion = snapshot.schemaVersion,
                    .revision = snapshot.revision,
                    .updatedAt = snapshot.updatedAt,
                    .cards = {},
                    .dueDates = snapshot.dueDates,
                    .dailyGoal = snapshot.dailyGoal,
                    .recentNewReviews = snapshot.recentNewReviews};
  view.cards.reserve(snapshot.cards.size());
  for (const lc::WidgetStudyCard& card : snapshot.cards) {
    view.cards.push_back(CardView{
        .id = card.id,
        .wordID = card.wordID ? std::optional<std::string_view>(*card.wordID) : std::nullopt,
        .term = card.term,
        .meaningVi = card.meaningVi,
        .subtitle = card.subtitle,
        .dueAt = card.dueAt,
    });
  }
  return view;
}

lc::QuickPracticeSnapshot SnapshotView::owned() const {
  lc::QuickPracticeSnapshot snapshot{.schemaVersion = schemaVersion,
                                     .revision = std::string(revision),
                                     .updatedAt = updatedAt,
                                     .cards = {},
                                     .dueDates = dueDates,
                                     .dailyGoal = dailyGoal,
                                     .recentNewReviews = recentNewReviews};
  snapshot.cards.reserve(cards.size());
  for (const CardView& card : cards) snapshot.cards.push_back(card.owned());
  return snapshot;
}

bool SnapshotView::usable() const {
  if (schemaVersion != lc::QuickPracticeSnapshot::currentSchemaVersion || revision.empty() ||
      cards.size() > lc::QuickPracticeSnapshot::maximumCardCount) {
    return false;
  }
  if (dailyGoal != 5 && dailyGoal != 10 && dailyGoal != 15) return false;
  std::vector<std::string_view> ids;
  ids.reserve(cards.size());
  for (const CardView& card : cards) {
    if (card.id.empty() || card.term.empty() || card.meaningVi.empty()) return false;
    ids.push_back(card.id);
  }
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

bool readSnapshotInPlace(std::string_view bytes, std::size_t padding, DueDates keep,
                         SnapshotView& out, EscapedTexts& escaped) {
  return document(bytes, padding, [&](ondemand::object& object) {
    unsigned seen = 0;
    const bool read = members(object, seen,
                              {"schemaVersion", "revision", "updatedAt", "cards", "dueDates",
                               "dailyGoal", "recentNewReviews"},
                              [&](unsigned bit, ondemand::value& value) {
                                switch (bit) {
                                  case 1: return !value.get_int64().get(out.schemaVersion);
                                  case 2: return text(value, out.revision, escaped);
                                  case 4: return instant(value, out.updatedAt);
                                  case 8: return cards(value, out.cards, escaped);
                                  case 16: return dueDates(value, keep, out.dueDates);
                                  case 32: return !value.get_int64().get(out.dailyGoal);
                                  case 64: return reviews(value, out.recentNewReviews);
                                  default: return false;
                                }
                              });
    return read && seen == 127;
  });
}

bool readInteractionInPlace(std::string_view bytes, std::size_t padding,
                            lc::QuickPracticeInteraction& out) {
  return document(bytes, padding, [&](ondemand::object& object) {
    unsigned seen = 0;
    const bool read =
        members(object, seen, {"revision", "cardID", "revealed"},
                [&](unsigned bit, ondemand::value& value) {
                  switch (bit) {
                    case 1: return text(value, out.revision);
                    case 2:
                      return optional(value, [&] { return text(value, out.cardID.emplace()); });
                    case 4: return !value.get_bool().get(out.revealed);
                    default: return false;
                  }
                });
    // cardID may be absent.
    return read && (seen | 2) == 7;
  });
}

std::shared_ptr<const StoredSnapshot> StoredSnapshot::read(const std::filesystem::path& file,
                                                           std::size_t maximumBytes) {
  try {
    auto stored = std::make_shared<StoredSnapshot>();
    lc::ReadBuffer& buffer = stored->buffer_.emplace(simdjson::SIMDJSON_PADDING);
    if (!lc::readFileBounded(file, maximumBytes, buffer)) return nullptr;
    if (readSnapshotInPlace(buffer.bytes(), buffer.padding(), DueDates::keep, stored->view_,
                            stored->escaped_) &&
        stored->view_.usable()) {
      return stored;
    }
    // Declined: the full reading decides on the same bytes.
    return of(lc::json::decode<lc::QuickPracticeSnapshot>(buffer.bytes()).validated());
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<const StoredSnapshot> StoredSnapshot::of(lc::QuickPracticeSnapshot snapshot) {
  auto stored = std::make_shared<StoredSnapshot>();
  std::call_once(stored->made_, [&] { stored->value_.emplace(std::move(snapshot)); });
  stored->view_ = SnapshotView::of(*stored->value_);
  return stored;
}

const lc::QuickPracticeSnapshot& StoredSnapshot::value() const {
  std::call_once(made_, [this] { value_.emplace(view_.owned()); });
  return *value_;
}

}  // namespace lumora::detail
