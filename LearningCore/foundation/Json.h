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
// - Unknown keys are ignored; key order on input does not matter; output keys
//   follow the declaration.
// Enumerations declare their raw strings in json::enumNames. std::vector and
// std::set are arrays, std::map<std::string, V> is an object. Any other leaf
// type provides a json::Coder specialisation beside the type.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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

template <class Record, class Member>
void readField(const Object& object, Record& record, const Field<Record, Member>& field) {
  Element child;
  const bool found = !object.at_key(field.name).get(child);
  if (!found || child.is_null()) {
    if constexpr (IsOptional<Member>::value) {
      record.*field.member = std::nullopt;
      return;
    } else {
      if (field.defaulted) return;
      if (!found) {
        DecodingError error("missing key");
        error.prependKey(field.name);
        throw error;
      }
    }
  }
  try {
    record.*field.member = read<Member>(child);
  } catch (DecodingError& error) {
    error.prependKey(field.name);
    throw;
  }
}

template <class Record, class Member>
void writeField(Writer& writer, const Record& record, const Field<Record, Member>& field) {
  const Member& value = record.*field.member;
  if constexpr (IsOptional<Member>::value) {
    if (!value) return;
    writer.key(field.name);
    write(writer, *value);
  } else {
    writer.key(field.name);
    write(writer, value);
  }
}

}  // namespace detail

template <class T>
T read(Element element) {
  if constexpr (isRecord<T>) {
    const Object object = readObject(element);
    T record{};
    std::apply([&](const auto&... field) { (detail::readField(object, record, field), ...); },
               fieldsOf<T>);
    return record;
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
      try {
        values.insert_or_assign(std::string(member.key),
                                read<typename T::mapped_type>(member.value));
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
    for (const auto& item : value) write(writer, item);
    writer.endArray();
  } else if constexpr (detail::IsMap<T>::value) {
    writer.beginObject();
    for (const auto& [name, item] : value) {
      writer.key(name);
      write(writer, item);
    }
    writer.endObject();
  } else {
    Coder<T>::write(writer, value);
  }
}

// The compact JSON form of `value`.
template <class T>
[[nodiscard]] std::string encode(const T& value) {
  std::string out;
  Writer writer(out);
  write(writer, value);
  return out;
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

// Instants are numbers: seconds since 2001-01-01T00:00:00Z.
template <>
struct Coder<Instant> {
  static Instant read(Element element) { return Instant{readDouble(element)}; }
  static void write(Writer& writer, Instant value) { writer.value(value.seconds); }
};

// Re-encodes a JSON document with every object's keys sorted by their UTF-8
// bytes; the same document always yields the same bytes.
[[nodiscard]] std::string canonicalized(std::string_view json);

}  // namespace lc::json
