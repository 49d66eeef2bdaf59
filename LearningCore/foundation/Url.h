// URLs by components (Boost.URL): parsing a URL reference without resolving it
// against a base, and building one with values percent-encoded as their place
// requires. Absent and empty are kept apart throughout: "x://h/p?" has an
// empty query, "x://h/p" has none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc {

struct QueryItem {
  std::string name;                  // percent-decoded
  std::optional<std::string> value;  // percent-decoded; absent for "?name"
  bool operator==(const QueryItem&) const = default;
};

struct UrlParts {
  std::optional<std::string> scheme;
  std::optional<std::string> user;      // percent-decoded
  std::optional<std::string> password;  // percent-decoded
  std::optional<std::string> host;      // percent-decoded; present (maybe empty) with "//"
  std::optional<std::string> port;      // digits as written; present (maybe empty) after ":"
  std::string path;                     // as written, percent-encoded
  std::string decodedPath;
  std::optional<std::string> query;     // as written, without "?"
  std::vector<QueryItem> queryItems;    // "&"-separated; "+" stays "+"
  std::optional<std::string> fragment;  // percent-decoded

  // The text after the last "." of the last path component ("mp3" for
  // "/a/song.mp3"), or empty when it has none. A trailing "/" is skipped.
  [[nodiscard]] std::string pathExtension() const;
};

// Splits `text` into its components; nothing when it is not a URI reference
// (RFC 3986), for instance with a space or a bad percent escape.
[[nodiscard]] std::optional<UrlParts> parseUrl(std::string_view text);

// Percent-encodes every byte except the unreserved characters
// (A-Z a-z 0-9 - . _ ~), as a query name or value needs: "+", "&", "=", "#"
// and spaces are all escaped, so the value reads back unchanged.
[[nodiscard]] std::string percentEncodeQueryValue(std::string_view text);

// Decodes %XX escapes (nothing else); nothing when an escape is malformed.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text);

// Builds "scheme://host" + path + "?name=value&...", with the path's
// characters outside RFC 3986's pchar and "/" escaped and query items encoded
// by percentEncodeQueryValue. The query is left out when there are no items.
[[nodiscard]] std::string buildUrl(std::string_view scheme, std::string_view host,
                                   std::string_view path,
                                   const std::vector<QueryItem>& queryItems = {});

}  // namespace lc
