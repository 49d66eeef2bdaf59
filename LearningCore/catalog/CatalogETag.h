// Which entity tags the catalog loader keeps and sends back. A tag is kept
// only when it is at most 512 bytes of valid UTF-8, holds no carriage return
// or line feed, and has the form of an HTTP entity tag as a whole: an optional
// weak prefix "W/" (capital W), a double quote, any characters but double
// quote, CR and LF, and a closing double quote as the last character. Anything
// else is dropped, as if the server had sent no tag.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

inline constexpr std::size_t maximumETagBytes = 512;

[[nodiscard]] bool isAcceptableETag(std::string_view etag);

// `etag` when it is acceptable, otherwise nothing.
[[nodiscard]] std::optional<std::string> acceptedETag(const std::optional<std::string>& etag);

}  // namespace lc
