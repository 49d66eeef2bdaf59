#include "LumoraWidget/detail/SnapshotInPlace.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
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

// The bit of the key at `raw` (the document's bytes after its opening
// quote) among `names`, once: 0 for an unknown or repeated key. Keys are
// compared as written: a declared name written with escapes counts as
// unknown, so the full reading decides. The padding after the document
// keeps every comparison within readable bytes.
unsigned once(unsigned& seen, const char* raw, std::initializer_list<std::string_view> names) {
  unsigned bit = 1;
  for (const std::string_view name : names) {
    // Most keys differ from a name in their first byte; the compiler
    // inlines the rest of the comparison.
    if (raw[0] == name[0] && raw[name.size()] == '"' &&
        std::equal(name.begin() + 1, name.end(), raw + 1)) {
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
  for (auto member : object) {
    ondemand::field field;
    if (std::move(member).get(field)) return false;
    const unsigned bit = once(seen, field.key().raw(), names);
    if (!read(bit, field.value())) return false;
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

[[gnu::always_inline]] inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the 8 bytes at `p` are all digits; if so, their value.
[[gnu::always_inline]] inline bool eightDigits(const char* p, std::uint64_t& value) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
      0x3333333333333333) {
    return false;
  }
  v = ((v & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  value = ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
  return true;
}

// Appends the digits at `p` to `mantissa`, eight at a time while it can;
// answers how many there were. Past 19 digits the mantissa wraps, which
// callers refuse by the count.
[[gnu::always_inline]] inline int appendDigits(const char*& p, const char* end,
                                               std::uint64_t& mantissa) {
  int count = 0;
  std::uint64_t eight = 0;
  while (end - p >= 8 && eightDigits(p, eight)) {
    mantissa = mantissa * 100'000'000 + eight;
    p += 8;
    count += 8;
  }
  while (p != end && isDigit(*p)) {
    mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    ++count;
  }
  return count;
}

// The common numbers read straight from the document's bytes: an optional
// minus, an integral part without leading zeros, an optional fraction, at
// most 15 digits in all and no exponent. Such a number is an integer below
// 2^53 divided by a power of ten no larger than 10^15, both exact doubles,
// so one division gives the correctly rounded value, as simdjson's parser
// does. Answers where the number ends, or nullptr for any other form (the
// caller then declines or asks simdjson).
const char* plainNumber(const char* p, const char* end, double& out) {
  static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (p == end || !isDigit(*p)) return nullptr;
  std::uint64_t mantissa = 0;
  int digits = 0;
  if (*p == '0') {
    ++p;
  } else {
    digits = appendDigits(p, end, mantissa);
  }
  int fraction = 0;
  if (p != end && *p == '.') {
    ++p;
    fraction = appendDigits(p, end, mantissa);
    if (fraction == 0) return nullptr;
  }
  if (digits + fraction > 15 || (p != end && (*p == 'e' || *p == 'E' || isDigit(*p)))) {
    return nullptr;
  }
  double value = static_cast<double>(mantissa);
  if (fraction > 0) value /= powers[fraction];
  // The full reading takes an integer as a 64-bit integer first, so "-0"
  // is 0 there, while "-0.0" stays negative.
  out = negative && (fraction > 0 || mantissa != 0) ? -value : value;
  return p;
}

// A number as seconds. A plain number is read from the bytes (the value is
// then skipped, not consumed); any other is simdjson's, except integers of
// more than 19 digits, which the full reading's parser does not take as
// On-Demand does.
bool instant(ondemand::value& value, lc::Instant& out) {
  std::string_view token = value.raw_json_token();
  while (!token.empty() && isSpace(token.back())) token.remove_suffix(1);
  if (plainNumber(token.data(), token.data() + token.size(), out.seconds) ==
      token.data() + token.size()) {
    return true;
  }
  if (token.size() >= 20 && token.find_first_of(".eE") == std::string_view::npos) return false;
  return !value.get_double().get(out.seconds);
}

template <class Read>
bool optional(ondemand::value& value, Read read) {
  bool null = false;
  if (value.is_null().get(null)) return false;
  return null || read();
}

// The studied words' due dates, 2,000 in a typical snapshot and up to
// 100,000: an array of plain numbers is read straight from the bytes up to
// its closing bracket (and then skipped by the parser); anything else in
// it, or any other form, declines.
bool dueDates(ondemand::value& value, const char* end, DueDates mode,
              std::vector<lc::Instant>& out) {
  const char* p = value.raw_json_token().data();
  if (*p != '[') return false;
  ++p;
  const auto skipSpace = [&] {
    while (p != end && isSpace(*p)) ++p;
  };
  skipSpace();
  if (p != end && *p == ']') return true;
  while (true) {
    double seconds = 0;
    p = plainNumber(p, end, seconds);
    if (p == nullptr) return false;
    if (mode == DueDates::keep) out.push_back(lc::Instant{seconds});
    skipSpace();
    if (p == end) return false;
    if (*p == ']') return true;
    if (*p != ',') return false;
    ++p;
    skipSpace();
  }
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
  // Unique ids: an open-addressed table of 512 slots for at most 200 ids.
  std::array<std::string_view, 512> slots{};
  std::array<bool, 512> used{};
  for (const CardView& card : cards) {
    if (card.id.empty() || card.term.empty() || card.meaningVi.empty()) return false;
    std::size_t slot = std::hash<std::string_view>{}(card.id) % slots.size();
    while (used[slot]) {
      if (slots[slot] == card.id) return false;
      slot = (slot + 1) % slots.size();
    }
    used[slot] = true;
    slots[slot] = card.id;
  }
  return true;
}

bool readSnapshotInPlace(std::string_view bytes, std::size_t padding, DueDates keep,
                         SnapshotView& out, EscapedTexts& escaped) {
  return document(bytes, padding, [&](ondemand::object& object) {
    unsigned seen = 0;
    const bool read =
        members(object, seen,
                {"schemaVersion", "revision", "updatedAt", "cards", "dueDates", "dailyGoal",
                 "recentNewReviews"},
                [&](unsigned bit, ondemand::value& value) {
                  switch (bit) {
                    case 1: return !value.get_int64().get(out.schemaVersion);
                    case 2: return text(value, out.revision, escaped);
                    case 4: return instant(value, out.updatedAt);
                    case 8: return cards(value, out.cards, escaped);
                    case 16:
                      return dueDates(value, bytes.data() + bytes.size(), keep, out.dueDates);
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
