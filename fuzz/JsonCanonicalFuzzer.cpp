// Any bytes: either a decoding error, or a canonical form that is itself
// canonical (sorting twice changes nothing) and holds the same value as the
// input: the same members in every object (sorted by key, duplicates in
// their order), the same items, strings and numbers.
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "LearningCore/foundation/Json.h"
#include "fuzz/FuzzSupport.h"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

bool isNumber(element_type type) {
  return type == element_type::INT64 || type == element_type::UINT64 ||
         type == element_type::DOUBLE;
}

double numberOf(element value) {
  switch (value.type()) {
    case element_type::INT64: return static_cast<double>(value.get_int64().value_unsafe());
    case element_type::UINT64: return static_cast<double>(value.get_uint64().value_unsafe());
    default: return value.get_double().value_unsafe();
  }
}

// Whether `canonical` holds the value of `original`. Numbers are compared as
// the library reads them: integers that fit 64 bits exactly, others as doubles.
bool sameValue(element original, element canonical) {
  const element_type type = original.type();
  if (isNumber(type) && isNumber(canonical.type())) {
    if (type == element_type::INT64 && canonical.type() == element_type::INT64) {
      return original.get_int64().value_unsafe() == canonical.get_int64().value_unsafe();
    }
    return numberOf(original) == numberOf(canonical);
  }
  if (type != canonical.type()) return false;
  switch (type) {
    case element_type::OBJECT: {
      std::vector<std::pair<std::string_view, element>> members;
      const simdjson::dom::object originalObject = original.get_object().value_unsafe();
      const simdjson::dom::object canonicalObject = canonical.get_object().value_unsafe();
      for (const auto member : originalObject) {
        members.emplace_back(member.key, member.value);
      }
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::size_t at = 0;
      for (const auto member : canonicalObject) {
        if (at == members.size() || members[at].first != member.key ||
            !sameValue(members[at].second, member.value)) {
          return false;
        }
        ++at;
      }
      return at == members.size();
    }
    case element_type::ARRAY: {
      const simdjson::dom::array originalArray = original.get_array().value_unsafe();
      const simdjson::dom::array canonicalArray = canonical.get_array().value_unsafe();
      auto items = canonicalArray.begin();
      const auto end = canonicalArray.end();
      for (const element item : originalArray) {
        if (items == end || !sameValue(item, *items)) return false;
        ++items;
      }
      return items == end;
    }
    case element_type::STRING:
      return original.get_string().value_unsafe() == canonical.get_string().value_unsafe();
    case element_type::BOOL:
      return original.get_bool().value_unsafe() == canonical.get_bool().value_unsafe();
    default: return true;  // null
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lc::fuzz::require;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string once;
  try {
    once = lc::json::canonicalized(bytes);
  } catch (const lc::json::DecodingError&) {
    return 0;
  }
  require(lc::json::canonicalized(once) == once);
  // Two parsers of their own: each element stays valid while the other is read.
  simdjson::dom::parser originalParser;
  simdjson::dom::parser canonicalParser;
  element original;
  element canonical;
  require(originalParser.parse(bytes.data(), bytes.size(), true).get(original) ==
          simdjson::SUCCESS);
  require(canonicalParser.parse(once.data(), once.size(), true).get(canonical) ==
          simdjson::SUCCESS);
  require(sameValue(original, canonical));
  return 0;
}
