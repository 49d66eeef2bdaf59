// The fast reading of a stored learner state: one pass of simdjson's
// On-Demand front end over the read buffer, for the state files this library
// writes. Included by the library's own sources, never by host apps.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "LearningCore/study/AppState.h"

namespace lc::detail {

// The state `bytes` hold, read in one pass: the review log and the progress
// records straight from the document, the smaller parts (settings, session,
// attempts, song learning) through the declared JSON reading of their own
// text. It vouches only for documents it read entirely and as the declared
// reading would: an unknown, repeated or escaped key, progress ids out of
// order, a value of another form (5.0 for an integer, a nesting deeper than
// a state has) or bytes after the document make it decline (nothing), and
// json::decode<AppState> decides instead, with its own error messages. So it
// gives the same state as json::decode<AppState> or none. `padding`
// readable bytes must follow `bytes` (at least simdjson's padding).
[[nodiscard]] std::optional<AppState> readAppStateInPlace(std::string_view bytes,
                                                          std::size_t padding);

}  // namespace lc::detail
