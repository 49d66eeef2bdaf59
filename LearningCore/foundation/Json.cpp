/*
 * Rewrites JSON text with the members of its objects sorted by name, at every depth, so that texts
 * differing just in member order or spacing between tokens come out the same. The text is parsed
 * into a simdjson tree, which one recursive function walks, passing each value to a Writer that
 * appends to the result.
 */
#include "LearningCore/foundation/Json.h"

#include <algorithm>
#include <string>

namespace lc::json {
namespace {

void writeSorted(Writer& writer, Element element) {
  // The value_unsafe calls skip simdjson's error check; each is valid because its case has already
  // established the type.
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      std::vector<std::pair<std::string_view, Element>> members;
      const Object object = element.get_object().value_unsafe();
      for (const auto member : object) {
        members.emplace_back(member.key, member.value);
      }
      // Names compare byte by byte. The sort is stable, so duplicate names keep their document
      // order: b:1, a:2, a:3 becomes a:2, a:3, b:1.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      writer.beginObject();
      for (const auto& [name, value] : members) {
        writer.key(name);
        writeSorted(writer, value);
      }
      writer.endObject();
      break;
    }
    // Order carries meaning in an array, so items stay in place and just their contents are
    // sorted.
    case simdjson::dom::element_type::ARRAY:
      writer.beginArray();
      for (const Element item : Array(element.get_array().value_unsafe()))
        writeSorted(writer, item);
      writer.endArray();
      break;
    case simdjson::dom::element_type::STRING:
      writer.value(element.get_string().value_unsafe());
      break;
    case simdjson::dom::element_type::INT64:
      writer.value(element.get_int64().value_unsafe());
      break;
    case simdjson::dom::element_type::UINT64:
      // Above INT64_MAX: written as the integer it is, since a double would
      // merge neighbouring values into one fingerprint.
      writer.raw(std::to_string(element.get_uint64().value_unsafe()));
      break;
    case simdjson::dom::element_type::DOUBLE:
      writer.value(element.get_double().value_unsafe());
      break;
    case simdjson::dom::element_type::BOOL: writer.value(element.get_bool().value_unsafe()); break;
    case simdjson::dom::element_type::NULL_VALUE: writer.null(); break;
  }
}

}  // namespace

std::string canonicalized(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  Writer writer(out);
  writeSorted(writer, parse(json));
  return out;
}

}  // namespace lc::json
