// How this thread decodes JSON at the moment, for the decoder (Json.h) and for
// the default member initializers that ask json::buildingBlank().
#pragma once

namespace lc::json {

namespace detail {

// How this thread decodes: the depth of records being read, and whether the
// declaration-order pass that names a failure is running.
struct DecodingMode {
  int depth = 0;
  bool ordered = false;
  bool blank = false;
};
constinit inline thread_local DecodingMode decodingMode{};

}  // namespace detail

// True while the decoder value-initialises a record it is about to read: a
// default member initializer may then skip work whose result a required key
// always replaces.
[[nodiscard]] inline bool buildingBlank() { return detail::decodingMode.blank; }

}  // namespace lc::json
