// JSON coding by declaration. A record declares its keys once, beside the
// type, and both the reader and the writer follow that declaration:
//
//   template <>
//   inline constexpr auto json::fieldsOf<WordProgress> = std::tuple{
//       json::key("dueAt", &WordProgress::dueAt),
//       json::key("lastSuccess", &WordProgress::lastSuccess),   // optional
//       json::key("stage", &WordProgress::stage, json::defaulted),
//   };
//
// - A plain member is a required key. Absent is "missing key"; null or a value
//   of another type is a type error. Either throws DecodingError with the key
//   path of the problem ("cards[3].term: expected string").
// - A std::optional member is left out when empty; absent or null reads as
//   empty.
// - A member marked json::defaulted keeps the record's default member
//   initializer when the key is absent or null; it is always written.
// - Unknown keys are ignored (repeats of them too); key order on input does
//   not matter; output keys follow the declaration.
// - A declared key, or a key of a std::map object, appears at most once: a
//   repeat is refused as "duplicate key" at its path ("cards[3].term:
//   duplicate key").
// Each object is read in one pass over its members: a key table built at
// compile time from the declared names (a perfect hash, checked by one
// comparison) finds the member each key belongs to. When a document fails,
// the record is read once more in declaration order to report the same
// problem whatever the key order: the first declared key that is missing or
// wrong, else the first repeated key. The decoder value-initialises each
// record before reading it, with json::buildingBlank() true meanwhile, so a
// costly default of a required member (a fresh identity) can be skipped.
// Enumerations declare their raw strings in json::enumNames. std::vector and
// std::set are arrays, std::map<std::string, V> is an object. Any other leaf
// type provides a json::Coder specialisation beside the type.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "LearningCore/foundation/DecodingMode.h"
#include "LearningCore/foundation/Instant.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/JsonWriter.h"

namespace lc::json {

template <class Record, class Member>
struct Field {
  std::string_view name;
  Member Record::*member;
  bool defaulted = false;
};

struct Defaulted {};
inline constexpr Defaulted defaulted{};

template <class Record, class Member>
constexpr Field<Record, Member> key(std::string_view name, Member Record::*member) {
  return {name, member, false};
}

template <class Record, class Member>
constexpr Field<Record, Member> key(std::string_view name, Member Record::*member, Defaulted) {
  return {name, member, true};
}

// Specialise with a std::tuple of json::key(...) to make T an object record.
template <class T>
inline constexpr auto fieldsOf = nullptr;

// Specialise with a std::array of json::enumCase(...) to code an enum as text.
template <class E>
inline constexpr auto enumNames = nullptr;

template <class E>
constexpr std::pair<E, std::string_view> enumCase(E value, std::string_view name) {
  return {value, name};
}

// Leaf coder: static T read(Element) and static void write(Writer&, const T&).
template <class T>
struct Coder;

template <class T>
inline constexpr bool isRecord =
    !std::is_same_v<std::remove_cvref_t<decltype(fieldsOf<T>)>, std::nullptr_t>;
template <class T>
inline constexpr bool isNamedEnum =
    !std::is_same_v<std::remove_cvref_t<decltype(enumNames<T>)>, std::nullptr_t>;

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class V, class C, class A>
struct IsMap<std::map<std::string, V, C, A>> : std::true_type {};
}  // namespace detail

// The raw string of an enumeration value.
template <class E>
requires isNamedEnum<E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [candidate, name] : enumNames<E>) {
    if (candidate == value) return name;
  }
  return {};
}

// The enumeration value with this raw string, if any.
template <class E>
requires isNamedEnum<E>
constexpr std::optional<E> enumFromRaw(std::string_view text) {
  for (const auto& [candidate, name] : enumNames<E>) {
    if (name == text) return candidate;
  }
  return std::nullopt;
}

template <class T>
T read(Element element);
template <class T>
void write(Writer& writer, const T& value);

namespace detail {

template <class T>
T blankRecord() {
  const bool outer = decodingMode.blank;
  decodingMode.blank = true;
  struct Restore {
    bool value;
    ~Restore() { decodingMode.blank = value; }
  } restore{outer};
  return T{};
}

template <class T>
inline constexpr std::size_t fieldCount =
    std::tuple_size_v<std::remove_cvref_t<decltype(fieldsOf<T>)>>;

template <class T>
constexpr std::array<std::string_view, fieldCount<T>> fieldNames() {
  return std::apply(
      [](const auto&... field) {
        return std::array<std::string_view, sizeof...(field)>{field.name...};
      },
      fieldsOf<T>);
}

// The key table's hash: the length and four bytes of the key (first,
// second, middle, last), mixed with a seed chosen at compile time so that
// the declared names do not collide. The second byte tells apart names that
// differ only there ("minSeconds", "maxSeconds"), which no seed could.
constexpr std::uint32_t keyHash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(key.size()) * 0x9E3779B1u ^ seed;
  if (!key.empty()) {
    h = (h ^ static_cast<unsigned char>(key.front())) * 0x85EBCA6Bu;
    h = (h ^ static_cast<unsigned char>(key[key.size() > 1 ? 1 : 0])) * 0xCC9E2D51u;
    h = (h ^ static_cast<unsigned char>(key[key.size() / 2])) * 0xC2B2AE35u;
    h = (h ^ static_cast<unsigned char>(key.back())) * 0x27D4EB2Fu;
  }
  return h ^ (h >> 15);
}

inline constexpr std::size_t keyTableSize = 64;

struct KeyTable {
  std::uint32_t seed = 0;
  bool perfect = false;
  std::array<std::uint8_t, keyTableSize> slots{};  // field index + 1, 0 for none
};

template <std::size_t N>
constexpr KeyTable makeKeyTable(const std::array<std::string_view, N>& names) {
  KeyTable table;
  if constexpr (N > 0 && N < keyTableSize / 2) {
    for (std::uint32_t seed = 1; seed < 4096; ++seed) {
      std::array<std::uint8_t, keyTableSize> slots{};
      bool collides = false;
      for (std::size_t i = 0; i < N && !collides; ++i) {
        auto& slot = slots[keyHash(names[i], seed) % keyTableSize];
        collides = slot != 0;
        slot = static_cast<std::uint8_t>(i + 1);
      }
      if (!collides) {
        table.seed = seed;
        table.perfect = true;
        table.slots = slots;
        return table;
      }
    }
  }
  return table;
}

template <class T>
struct KeysOf {
  static constexpr auto names = fieldNames<T>();
  static constexpr KeyTable table = makeKeyTable(names);
  static constexpr std::size_t none = names.size();

  // The index of the declared field named `key`, or `none`.
  static std::size_t find(std::string_view key) {
    if constexpr (table.perfect) {
      const std::uint8_t slot = table.slots[keyHash(key, table.seed) % keyTableSize];
      if (slot != 0 && names[slot - 1] == key) return slot - 1;
      return none;
    } else {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key) return i;
      }
      return none;
    }
  }
};

[[noreturn]] inline void failAtKey(const char* problem, std::string_view key) {
  DecodingError error(problem);
  error.prependKey(key);
  throw error;
}

// A declared key that is present: null reads as empty for an optional and
// as the default for a defaulted member; anything else is read as the type.
template <class Record, class Member>
void readPresent(Element child, Record& record, const Field<Record, Member>& field) {
  if (child.is_null()) {
    if constexpr (IsOptional<Member>::value) {
      record.*field.member = std::nullopt;
      return;
    } else {
      if (field.defaulted) return;
    }
  }
  try {
    record.*field.member = read<Member>(child);
  } catch (DecodingError& error) {
    error.prependKey(field.name);
    throw;
  }
}

// A declared key that is absent.
template <class Record, class Member>
void readAbsent(Record& record, const Field<Record, Member>& field) {
  if constexpr (IsOptional<Member>::value) {
    record.*field.member = std::nullopt;
  } else {
    if (!field.defaulted) failAtKey("missing key", field.name);
  }
}

// One declared key by look-up, for coders that read an object's keys by hand.
template <class Record, class Member>
void readField(const Object& object, Record& record, const Field<Record, Member>& field) {
  Element child;
  if (object.at_key(field.name).get(child)) {
    readAbsent(record, field);
  } else {
    readPresent(child, record, field);
  }
}

template <class T, std::size_t I>
void readFieldAt(Element child, T& record) {
  readPresent(child, record, std::get<I>(fieldsOf<T>));
}

template <class T, std::size_t... I>
constexpr auto fieldReaders(std::index_sequence<I...>) {
  return std::array<void (*)(Element, T&), sizeof...(I)>{&readFieldAt<T, I>...};
}

// One pass over the members: each key goes through the key table to its
// field; a declared key seen twice is refused.
template <class T>
void readRecordOnePass(const Object& object, T& record) {
  using Keys = KeysOf<T>;
  static constexpr auto readers = fieldReaders<T>(std::make_index_sequence<fieldCount<T>>{});
  std::bitset<fieldCount<T>> seen;
  for (const auto member : object) {
    const std::size_t index = Keys::find(member.key);
    if (index == Keys::none) continue;
    if (seen.test(index)) failAtKey("duplicate key", member.key);
    seen.set(index);
    readers[index](member.value, record);
  }
  if (seen.all()) return;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((seen.test(I) ? void() : readAbsent(record, std::get<I>(fieldsOf<T>))), ...);
  }
  (std::make_index_sequence<fieldCount<T>>{});
}

// Declaration order, one look-up per key, then a pass for repeated keys: the
// slow reading that decides which problem a failing document reports.
template <class T>
void readRecordOrdered(const Object& object, T& record) {
  std::apply([&](const auto&... field) { (readField(object, record, field), ...); }, fieldsOf<T>);
  using Keys = KeysOf<T>;
  std::bitset<fieldCount<T>> seen;
  for (const auto member : object) {
    const std::size_t index = Keys::find(member.key);
    if (index == Keys::none) continue;
    if (seen.test(index)) failAtKey("duplicate key", member.key);
    seen.set(index);
  }
}

template <class T>
T readRecord(Element element) {
  DecodingMode& mode = decodingMode;
  const Object object = readObject(element);
  T record = blankRecord<T>();
  if (mode.ordered) {
    readRecordOrdered(object, record);
    return record;
  }
  ++mode.depth;
  struct Leave {
    DecodingMode& mode;
    ~Leave() { --mode.depth; }
  } leave{mode};
  if (mode.depth > 1) {
    readRecordOnePass(object, record);
    return record;
  }
  // The outermost record: a failure is named by the declaration-order pass.
  try {
    readRecordOnePass(object, record);
    return record;
  } catch (...) {
    const std::exception_ptr first = std::current_exception();
    mode.ordered = true;
    struct Restore {
      DecodingMode& mode;
      ~Restore() { mode.ordered = false; }
    } restore{mode};
    T again = blankRecord<T>();
    readRecordOrdered(object, again);
    std::rethrow_exception(first);
  }
}

template <class Record, class Member>
void writeField(Writer& writer, const Record& record, const Field<Record, Member>& field) {
  const Member& value = record.*field.member;
  try {
    if constexpr (IsOptional<Member>::value) {
      if (!value) return;
      writer.plainKey(field.name);
      write(writer, *value);
    } else {
      writer.plainKey(field.name);
      write(writer, value);
    }
  } catch (EncodingError& error) {
    error.prependKey(field.name);
    throw;
  }
}

}  // namespace detail

template <class T>
T read(Element element) {
  if constexpr (isRecord<T>) {
    return detail::readRecord<T>(element);
  } else if constexpr (isNamedEnum<T>) {
    const std::string_view text = readString(element);
    if (const auto value = enumFromRaw<T>(text)) return *value;
    throw DecodingError("unknown value \"" + std::string(text) + "\"");
  } else if constexpr (detail::IsOptional<T>::value) {
    if (element.is_null()) return std::nullopt;
    return read<typename T::value_type>(element);
  } else if constexpr (detail::IsVector<T>::value || detail::IsSet<T>::value) {
    const Array array = readArray(element);
    T values;
    if constexpr (detail::IsVector<T>::value) values.reserve(array.size());
    std::size_t index = 0;
    for (const Element item : array) {
      try {
        if constexpr (detail::IsVector<T>::value) {
          values.push_back(read<typename T::value_type>(item));
        } else {
          values.insert(read<typename T::value_type>(item));
        }
      } catch (DecodingError& error) {
        error.prependIndex(index);
        throw;
      }
      ++index;
    }
    return values;
  } else if constexpr (detail::IsMap<T>::value) {
    const Object object = readObject(element);
    T values;
    for (const auto member : object) {
      std::string name(member.key);
      // Keys usually come in order (as written): those go straight to the end.
      auto at = values.end();
      if (!values.empty() && !(values.rbegin()->first < name)) {
        at = values.lower_bound(name);
        if (at != values.end() && at->first == name) detail::failAtKey("duplicate key", member.key);
      }
      try {
        values.emplace_hint(at, std::move(name), read<typename T::mapped_type>(member.value));
      } catch (DecodingError& error) {
        error.prependKey(member.key);
        throw;
      }
    }
    return values;
  } else {
    return Coder<T>::read(element);
  }
}

template <class T>
void write(Writer& writer, const T& value) {
  if constexpr (isRecord<T>) {
    static_assert(std::apply([](const auto&... field) { return (isPlainKey(field.name) && ...); },
                             fieldsOf<T>),
                  "declared keys are printable ASCII without '\"' or '\\'");
    writer.beginObject();
    std::apply([&](const auto&... field) { (detail::writeField(writer, value, field), ...); },
               fieldsOf<T>);
    writer.endObject();
  } else if constexpr (isNamedEnum<T>) {
    writer.value(rawValue(value));
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value) {
      write(writer, *value);
    } else {
      writer.null();
    }
  } else if constexpr (detail::IsVector<T>::value || detail::IsSet<T>::value) {
    writer.beginArray();
    std::size_t index = 0;
    for (const auto& item : value) {
      try {
        write(writer, item);
      } catch (EncodingError& error) {
        error.prependIndex(index);
        throw;
      }
      ++index;
    }
    writer.endArray();
  } else if constexpr (detail::IsMap<T>::value) {
    writer.beginObject();
    for (const auto& [name, item] : value) {
      writer.key(name);  // a key that is not UTF-8 is named by the map's path
      try {
        write(writer, item);
      } catch (EncodingError& error) {
        error.prependKey(name);
        throw;
      }
    }
    writer.endObject();
  } else {
    Coder<T>::write(writer, value);
  }
}

// The compact JSON form of `value`; `instantBase` says what its instants
// count from (the documents' reference date unless told otherwise).
template <class T>
[[nodiscard]] std::string encode(
    const T& value, Writer::InstantBase instantBase = Writer::InstantBase::referenceDate) {
  std::string out;
  Writer writer(out, instantBase);
  write(writer, value);
  return out;
}

// The compact JSON form of `value` in `out`, replacing its content but
// keeping its capacity: a caller that encodes large documents again and
// again reuses one buffer instead of growing a fresh one each time.
template <class T>
void encodeInto(std::string& out, const T& value) {
  out.clear();
  Writer writer(out);
  write(writer, value);
}

// Decodes one document; throws DecodingError.
template <class T>
[[nodiscard]] T decode(std::string_view bytes) {
  return read<T>(parse(bytes));
}

template <>
struct Coder<bool> {
  static bool read(Element element) { return readBool(element); }
  static void write(Writer& writer, bool value) { writer.value(value); }
};

template <>
struct Coder<std::int64_t> {
  static std::int64_t read(Element element) { return readInt(element); }
  static void write(Writer& writer, std::int64_t value) { writer.value(value); }
};

template <>
struct Coder<double> {
  static double read(Element element) { return readDouble(element); }
  static void write(Writer& writer, double value) { writer.value(value); }
};

template <>
struct Coder<std::string> {
  static std::string read(Element element) { return std::string(readString(element)); }
  static void write(Writer& writer, const std::string& value) { writer.value(value); }
};

// Instants are numbers: seconds since 2001-01-01T00:00:00Z in every
// document; a writer told so writes Unix seconds instead.
template <>
struct Coder<Instant> {
  static Instant read(Element element) { return Instant{readDouble(element)}; }
  static void write(Writer& writer, Instant value) {
    writer.value(writer.instantBase() == Writer::InstantBase::unixEpoch ? value.unixSeconds()
                                                                        : value.seconds);
  }
};

// Re-encodes a JSON document with every object's keys sorted by their UTF-8
// bytes; the same document always yields the same bytes.
[[nodiscard]] std::string canonicalized(std::string_view json);

}  // namespace lc::json
