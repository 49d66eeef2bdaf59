// Reading an object's keys by look-up, for the coders that read a document
// by hand rather than through a key table. The rule is the key table's: a
// key the reader takes appears once, and a repeat is refused as "duplicate
// key" at its path rather than answered for by its first value.
#pragma once

#include <string_view>

#include "LearningCore/foundation/Json.h"

namespace lc::json {

// The member named `name`; false when it is absent. Throws DecodingError
// "NAME: duplicate key" when it appears more than once.
inline bool findMember(const Object& object, std::string_view name, Element& found) {
  bool seen = false;
  for (const auto member : object) {
    if (member.key != name) continue;
    if (seen) detail::failAtKey("duplicate key", name);
    seen = true;
    found = member.value;
  }
  return seen;
}

// One declared key by look-up, read as the key table reads it.
template <class Record, class Member>
void readMember(const Object& object, Record& record, const Field<Record, Member>& field) {
  Element child;
  if (findMember(object, field.name, child)) {
    detail::readPresent(child, record, field);
  } else {
    detail::readAbsent(record, field);
  }
}

}  // namespace lc::json
