/*
 * Takes URLs apart and puts them together. parseUrl() lets Boost check the syntax and find the
 * parts, then copies them into a UrlParts, decoding the escapes where the part calls for it.
 * buildUrl() goes the other way, escaping path and query byte by byte. Both directions treat "+"
 * as a plain character and not as a space.
 */
#include "LearningCore/foundation/Url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace lc {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// '/' is kept so that a path retains its segments. '%' is not, so buildUrl() needs an unescaped
// path: "%20" would come out as "%2520".
bool isPathCharacter(unsigned char c) {
  if (isUnreserved(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/': return true;
    default: return false;
  }
}

void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += hexDigits[c >> 4];
  out += hexDigits[c & 0xF];
}

// One malformed escape leaves the whole text undecoded, not just that escape.
std::string decodedOrRaw(std::string_view text) {
  auto decoded = percentDecode(text);
  return decoded ? std::move(*decoded) : std::string(text);
}

}  // namespace

std::string UrlParts::pathExtension() const {
  std::string_view path = decodedPath;
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Without a slash, rfind() gives npos, and npos + 1 wraps to 0, so the whole path is the
  // component.
  const std::string_view component = path.substr(path.rfind('/') + 1);
  const auto dot = component.rfind('.');
  // A leading or trailing dot starts no extension: ".env" and "name." give none, while "a.tar.gz"
  // gives "gz".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return {};
  return std::string(component.substr(dot + 1));
}

std::optional<UrlParts> parseUrl(std::string_view text) {
  // Relative references parse too, so the scheme and authority may be absent.
  const auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view& url = *parsed;

  UrlParts parts;
  if (url.has_scheme()) parts.scheme = std::string(url.scheme());
  if (url.has_authority()) {
    parts.host = decodedOrRaw(url.encoded_host());
    if (url.has_userinfo()) {
      parts.user = decodedOrRaw(url.encoded_user());
      if (url.has_password()) parts.password = decodedOrRaw(url.encoded_password());
    }
    if (url.has_port()) parts.port = std::string(url.port());
  }
  parts.path = std::string(url.encoded_path());
  parts.decodedPath = decodedOrRaw(parts.path);
  if (url.has_query()) {
    const std::string_view query = url.encoded_query();
    parts.query = std::string(query);
    // Split by hand: Boost's decoded view would turn "+" into a space.
    std::size_t start = 0;
    // `<=` lets a trailing '&' yield a last, empty item: for "a=1&", start becomes 4, equal to the
    // size, and one more round runs.
    while (start <= query.size()) {
      std::size_t end = query.find('&', start);
      if (end == std::string_view::npos) end = query.size();
      const std::string_view item = query.substr(start, end - start);
      const std::size_t equals = item.find('=');
      QueryItem decoded{.name = decodedOrRaw(item.substr(0, equals))};
      // Only the first '=' splits, so "a=b=c" has the value "b=c". "a=" gets an empty value,
      // whereas "a" gets none, and buildUrl() keeps that difference.
      if (equals != std::string_view::npos) decoded.value = decodedOrRaw(item.substr(equals + 1));
      // A bare "?" sets an empty query but adds no item.
      if (!(query.empty() && start == 0)) parts.queryItems.push_back(std::move(decoded));
      start = end + 1;
    }
  }
  if (url.has_fragment()) parts.fragment = decodedOrRaw(url.encoded_fragment());
  return parts;
}

std::string percentEncodeQueryValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      out += c;
    } else {
      // Works on bytes, so "é" becomes "%C3%A9".
      appendEscaped(out, byte);
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%41" passes with 2 < 3, while "%4" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Steps over the digits, so output is never decoded twice: "%2541" gives "%41".
    i += 2;
  }
  return out;
}

std::string buildUrl(std::string_view scheme, std::string_view host, std::string_view path,
                     const std::vector<QueryItem>& queryItems) {
  std::string out;
  // Scheme and host go in unescaped, and no slash is added before the path; the caller supplies
  // it.
  out.append(scheme).append("://").append(host);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (isPathCharacter(byte)) {
      out += c;
    } else {
      appendEscaped(out, byte);
    }
  }
  char separator = '?';
  for (const QueryItem& item : queryItems) {
    out += separator;
    separator = '&';
    out += percentEncodeQueryValue(item.name);
    if (item.value) {
      out += '=';
      out += percentEncodeQueryValue(*item.value);
    }
  }
  return out;
}

}  // namespace lc
