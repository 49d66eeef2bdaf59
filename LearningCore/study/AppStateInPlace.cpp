#include "LearningCore/study/detail/AppStateInPlace.h"

#include <simdjson.h>

#include <bitset>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LearningCore/study/detail/AppStateJson.h"

namespace lc::detail {
namespace {

// Any nesting deeper than this in a part read through its own text declines:
// a state has a handful of levels, and the declared reading of the whole
// document refuses the depths its parser refuses.
constexpr std::size_t partDepth = 64;

// A reader of JSON's grammar over the buffer, as strict as the declared
// reading (simdjson's DOM) and narrower: it reads what it knows and declines
// (returns false) on anything else. Only whitespace may stand between
// tokens. The document's UTF-8 is checked as a whole beforehand, and the
// padding after it makes reading 16 bytes past any position inside it safe.
class Cursor {
 public:
  Cursor(const char* at, const char* end) : at_(at), end_(end) {}

  [[nodiscard]] bool atEnd() {
    space();
    return at_ == end_;
  }

  // The next token is `c`: true, and it is consumed; else false.
  bool take(char c) {
    space();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // A string without escapes, its text in `out`; a string with an escape or
  // an unescaped control character declines (the declared reading keeps
  // strings unescaped, or refuses them).
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const char* start = at_;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    for (const char* p = start;; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // A control byte (0x00...0x1F, 0x1F included) is its own unsigned
      // minimum with 0x1F.
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, lastControl), block);
      const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)), control)));
      if (bits == 0) {
        if (p + 16 >= end_) return false;
        continue;
      }
      const char* stop = p + __builtin_ctz(bits);
      if (stop >= end_ || *stop != '"') return false;
      out = std::string_view(start, static_cast<std::size_t>(stop - start));
      at_ = stop + 1;
      return true;
    }
#else
    for (const char* p = start; p < end_; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        out = std::string_view(start, static_cast<std::size_t>(p - start));
        at_ = p + 1;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
    }
    return false;
#endif
  }

  // The bytes `token` next, exactly (no whitespace skipped): consumed, true.
  template <std::size_t N>
  [[gnu::always_inline]] bool exactly(const char (&token)[N]) {
    constexpr std::size_t size = N - 1;
    if (static_cast<std::size_t>(end_ - at_) < size || std::memcmp(at_, token, size) != 0) {
      return false;
    }
    at_ += size;
    return true;
  }

  [[nodiscard]] const char* position() const { return at_; }
  void rewind(const char* to) { at_ = to; }

  bool text(std::string& out) {
    std::string_view view;
    if (!string(view)) return false;
    out = std::string(view);  // built at its size, then moved in
    return true;
  }

  bool boolean(bool& out) {
    space();
    if (exactly("true")) {
      out = true;
      return true;
    }
    if (exactly("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // `null` next: consumed, true.
  bool null() {
    space();
    return exactly("null");
  }

  // An integer written as one, of up to 18 digits (so it fits); 5.0, -0 and
  // longer numbers decline.
  bool integer(std::int64_t& out) {
    Number number;
    if (!this->number(number) || !number.integral) return false;
    out = number.integer;
    return true;
  }

  // A number as the declared reading takes it (readDouble): an integer
  // converted from its exact value, any other number correctly rounded
  // (both simdjson and from_chars round correctly). Out of range declines.
  bool real(double& out) {
    Number number;
    if (!this->number(number)) return false;
    if (number.integral) {
      out = static_cast<double>(number.integer);
      return true;
    }
    const auto [stop, error] = std::from_chars(number.start, number.end, out);
    return error == std::errc() && stop == number.end;
  }

  bool instant(Instant& out) { return real(out.seconds); }

  // The extent of the object or array that starts next, consumed: strings
  // are skipped whole (escapes included), brackets counted. Its grammar is
  // left to the parser that reads the part.
  bool container(std::string_view& out) {
    space();
    if (at_ == end_ || (*at_ != '{' && *at_ != '[')) return false;
    const char* start = at_;
    std::size_t depth = 0;
    bool inString = false;
    // One token character at `c`: false to decline, true with `done` set
    // at the closing bracket.
    const auto step = [&](const char* c, bool& done) {
      if (inString) {
        if (*c == '"') inString = false;
        return true;
      }
      switch (*c) {
        case '"': inString = true; return true;
        case '{':
        case '[': return ++depth <= partDepth;
        case '}':
        case ']':
          if (--depth == 0) {
            at_ = c + 1;
            out = std::string_view(start, static_cast<std::size_t>(at_ - start));
            done = true;
          }
          return true;
        default: return false;  // a backslash outside a string
      }
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time, visiting only quotes, backslashes and
    // brackets; an escape hides the byte after it.
    bool skipFirst = false;
    for (const char* p = start; p < end_; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
      auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_or_si128(_mm_or_si128(is('"'), is('\\')), _mm_or_si128(is('{'), is('}'))),
          _mm_or_si128(is('['), is(']')))));
      if (skipFirst) bits &= ~1U;
      skipFirst = false;
      while (bits != 0) {
        const auto index = static_cast<unsigned>(__builtin_ctz(bits));
        bits &= bits - 1;
        const char* c = p + index;
        if (c >= end_) return false;
        if (*c == '\\' && inString) {
          if (index == 15) {
            skipFirst = true;
          } else {
            bits &= ~(1U << (index + 1));
          }
          continue;
        }
        bool done = false;
        if (!step(c, done)) return false;
        if (done) return true;
      }
    }
    return false;
#else
    for (const char* c = start; c < end_; ++c) {
      if (inString && *c == '\\') {
        ++c;
        continue;
      }
      if (*c != '"' && *c != '\\' && *c != '{' && *c != '}' && *c != '[' && *c != ']') continue;
      bool done = false;
      if (!step(c, done)) return false;
      if (done) return true;
    }
    return false;
#endif
  }

 private:
  struct Number {
    const char* start = nullptr;
    const char* end = nullptr;
    bool integral = false;
    std::int64_t integer = 0;
  };

  void space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // JSON's number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  bool number(Number& out) {
    space();
    const char* p = at_;
    out.start = p;
    const bool negative = p != end_ && *p == '-';
    if (negative) ++p;
    if (p == end_ || !digit(*p)) return false;
    const char* digits = p;
    // Past 19 digits this wraps around, harmlessly: those decline below.
    std::uint64_t value = 0;
    if (*p == '0') {
      ++p;
    } else {
      while (p != end_ && digit(*p)) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
      }
    }
    const std::size_t integerDigits = static_cast<std::size_t>(p - digits);
    bool integral = true;
    if (p != end_ && *p == '.') {
      integral = false;
      ++p;
      if (p == end_ || !digit(*p)) return false;
      while (p != end_ && digit(*p)) ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
      integral = false;
      ++p;
      if (p != end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_ || !digit(*p)) return false;
      while (p != end_ && digit(*p)) ++p;
    }
    out.end = p;
    at_ = p;
    if (!integral) return true;
    // How simdjson tells a negative zero, or integers past 64 bits, apart is
    // left to the declared reading.
    if (integerDigits > 18 || (negative && *digits == '0')) return false;
    out.integral = true;
    out.integer = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
  }

  const char* at_;
  const char* end_;
};

// The members of the object that starts next, each key found in T's key
// table and read by `read(index)`; an unknown or repeated key declines.
// `seen` holds the declared keys met.
template <class T, class Read>
bool members(Cursor& in, std::bitset<json::detail::fieldCount<T>>& seen, Read read) {
  using Keys = json::detail::KeysOf<T>;
  if (!in.take('{')) return false;
  if (in.take('}')) return true;
  do {
    std::string_view key;
    if (!in.string(key) || !in.take(':')) return false;
    const std::size_t index = Keys::find(key);
    if (index == Keys::none || seen.test(index)) return false;
    seen.set(index);
    if (!read(index)) return false;
  } while (in.take(','));
  return in.take('}');
}

// The elements of the array that starts next, each read by `read()`.
template <class Read>
bool elements(Cursor& in, Read read) {
  if (!in.take('[')) return false;
  if (in.take(']')) return true;
  do {
    if (!read()) return false;
  } while (in.take(','));
  return in.take(']');
}

bool strings(Cursor& in, std::set<std::string>& out) {
  return elements(in, [&] {
    std::string_view item;
    if (!in.string(item)) return false;
    out.emplace_hint(out.end(), item);
    return true;
  });
}

// A part read through the declared reading of its own text: an object or an
// array parsed alone (with the nesting limit above), then json::read<T>.
template <class T>
bool part(Cursor& in, T& out) {
  std::string_view raw;
  if (!in.container(raw)) return false;
  thread_local simdjson::dom::parser parser = [] {
    simdjson::dom::parser made;
    if (made.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, partDepth)) throw std::bad_alloc();
    return made;
  }();
  // The part lies inside the document, so the document's padding follows it.
  simdjson::dom::element element;
  if (parser.parse(raw.data(), raw.size(), false).get(element)) return false;
  // Whatever the declared reading refuses here, it refuses (and names) when
  // it reads the whole document.
  try {
    out = json::read<T>(element);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return false;
  }
  return true;
}

// A member the declared reading takes as absent when null (optional or
// defaulted): true with nothing read for null, else `read()`.
template <class Read>
bool unlessNull(Cursor& in, Read read) {
  return in.null() || read();
}

bool progressRecord(Cursor& in, WordProgress& out) {
  std::bitset<json::detail::fieldCount<WordProgress>> seen;
  const bool read = members<WordProgress>(in, seen, [&](std::size_t index) {
    switch (index) {
      case 0: return in.instant(out.dueAt);
      case 1: return in.integer(out.stage);
      case 2: return in.integer(out.streak);
      case 3: return unlessNull(in, [&] { return in.instant(out.lastSuccess.emplace()); });
      default: return false;
    }
  });
  // lastSuccess may be absent; the others must be there.
  return read && seen.test(0) && seen.test(1) && seen.test(2);
}

// Progress records by word id, in the order the writer puts them (ascending):
// an id out of order or repeated declines.
bool progress(Cursor& in, std::map<std::string, WordProgress>& out) {
  if (!in.take('{')) return false;
  if (in.take('}')) return true;
  do {
    std::string_view key;
    if (!in.string(key) || !in.take(':')) return false;
    if (!out.empty() && !(out.rbegin()->first < key)) return false;
    WordProgress record;
    if (!progressRecord(in, record)) return false;
    out.emplace_hint(out.end(), key, record);
  } while (in.take(','));
  return in.take('}');
}

bool rating(Cursor& in, Rating& out) {
  std::string_view raw;
  if (!in.string(raw)) return false;
  const auto rating = json::enumFromRaw<Rating>(raw);
  if (rating) out = *rating;
  return rating.has_value();
}

// A review as the writer puts it: its keys in declared order, no whitespace.
// Compared token by token, which is most of the log's reading.
bool writtenReview(Cursor& in, ReviewEvent& out) {
  return in.exactly("{\"id\":") && in.text(out.id) && in.exactly(",\"wordID\":") &&
         in.text(out.wordID) && in.exactly(",\"at\":") && in.instant(out.at) &&
         in.exactly(",\"rating\":") && rating(in, out.rating) && in.exactly(",\"wasNew\":") &&
         in.boolean(out.wasNew) && in.exactly(",\"wasDue\":") && in.boolean(out.wasDue) &&
         in.exactly("}");
}

bool review(Cursor& in, ReviewEvent& out) {
  const char* start = in.position();
  if (writtenReview(in, out)) return true;
  // Any other layout: member by member.
  in.rewind(start);
  out = ReviewEvent{};
  std::bitset<json::detail::fieldCount<ReviewEvent>> seen;
  const bool read = members<ReviewEvent>(in, seen, [&](std::size_t index) {
    switch (index) {
      case 0: return in.text(out.id);
      case 1: return in.text(out.wordID);
      case 2: return in.instant(out.at);
      case 3: return rating(in, out.rating);
      case 4: return in.boolean(out.wasNew);
      case 5: return in.boolean(out.wasDue);
      default: return false;
    }
  });
  return read && seen.all();
}

// The review log. A stored review takes at least 70 bytes, so the text left
// bounds the count: the log is reserved once to that bound (pages never
// touched cost nothing) instead of growing and moving.
bool reviews(Cursor& in, std::size_t bytesLeft, std::vector<ReviewEvent>& out) {
  out.reserve(bytesLeft / 70 + 1);
  return elements(in, [&] { return review(in, out.emplace_back()); });
}

}  // namespace

std::optional<AppState> readAppStateInPlace(std::string_view bytes, std::size_t padding) {
  if (padding < simdjson::SIMDJSON_PADDING || !simdjson::validate_utf8(bytes)) return std::nullopt;
  Cursor in(bytes.data(), bytes.data() + bytes.size());

  AppState state = json::detail::blankRecord<AppState>();
  std::bitset<json::detail::fieldCount<AppState>> seen;
  const bool read = members<AppState>(in, seen, [&](std::size_t index) {
    switch (index) {
      case 0: return in.integer(state.schemaVersion);
      case 1: return part(in, state.settings);
      case 2: return strings(in, state.bookmarks);
      case 3: return unlessNull(in, [&] { return strings(in, state.phraseBookmarks); });
      case 4: return progress(in, state.progress);
      case 5: return reviews(in, bytes.size(), state.reviews);
      case 6: return unlessNull(in, [&] { return part(in, state.session.emplace()); });
      case 7: return part(in, state.attempts);
      case 8: return unlessNull(in, [&] { return part(in, state.songLearning); });
      default: return false;
    }
  });
  // phraseBookmarks, session and songLearning may be absent; the others
  // must be there. Nothing but whitespace may follow the object.
  constexpr unsigned long required = 0b10110111;
  if (!read || (seen.to_ulong() & required) != required || !in.atEnd()) return std::nullopt;
  return state;
}

}  // namespace lc::detail
