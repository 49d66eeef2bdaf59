/*
 * Decides whether a request is served and how large its body may be, and reads or rewrites query
 * and log text. judge() runs the checks common to all requests first, then asks more of live
 * channel upgrades and of POST, and returns the first refusal as a status with its reason. A
 * matching key in the query ends the judging early with grantKey set. The functions keep no state;
 * the hosts, origin, key and token they compare against come in the ServedSite.
 */
#include "app/RequestRules.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quivo::app {

ServedSite ServedSite::at(std::string_view address, unsigned short port, std::string key,
                          std::string token) {
  const std::string suffix = ":" + std::to_string(port);
  const bool ipv6 = address.find(':') != std::string_view::npos;
  const std::string own = (ipv6 ? "[" + std::string(address) + "]" : std::string(address)) + suffix;
  ServedSite site;
  site.hosts.push_back(own);
  site.origin = "http://" + own;
  site.key = std::move(key);
  site.token = std::move(token);
  return site;
}

bool ServedSite::acceptsHost(std::string_view host) const {
  // Host names compare without regard to letter case.
  return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& served) {
    // The four-iterator form also compares lengths, so a Host that is only a prefix of a served
    // one, such as one without its port, does not match.
    return std::equal(served.begin(), served.end(), host.begin(), host.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  });
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // Keeps b[i] in range. Past it, the loop visits each byte wherever the first difference lies, so
  // the time taken does not tell how many leading bytes matched.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

namespace {

// The rules every request meets: the header's shape, the Host and the key.
Verdict judgeHeader(const RequestFacts& request, const ServedSite& site) {
  if (request.fieldCount > maximumHeaderFields) return {431, "too many header fields"};
  if (request.hostCount > 1) return {400, "more than one Host header"};
  // judge() dereferences request.host later and relies on this refusal.
  if (!request.host || request.host->empty()) return {400, "no Host header"};
  if (!site.acceptsHost(*request.host)) return {403, "this Host is not served here"};
  if (request.target.size() > maximumTargetBytes) return {414, "the address is too long"};
  if (request.target.empty() || request.target.front() != '/') {
    return {400, "the target is not a path"};
  }
  const bool read = request.method == "GET" || request.method == "HEAD";
  if (!read && request.method != "POST") return {405, "method not allowed"};
  const bool keyed = !request.cookieKey.empty() && constantTimeEqual(request.cookieKey, site.key);
  if (read) {
    const std::size_t question = request.target.find('?');
    if (question != std::string_view::npos) {
      // Looked up before the cookie is judged, so a visit without the cookie gets in by the key in
      // its address, and a matching key is granted again even when the cookie is good. A wrong one
      // falls back to the cookie.
      const auto offered = queryValue(request.target.substr(question + 1), "key");
      if (offered && constantTimeEqual(*offered, site.key))
        return {.status = 0, .reason = {}, .grantKey = true};
    }
    if (!keyed) return {401, "no key"};
    return {};
  }
  // A POST must carry the key in its cookie; one in the address is not looked at.
  if (!keyed) return {401, "no key"};
  return {};
}

}  // namespace

Verdict judge(const RequestFacts& request, const ServedSite& site) {
  Verdict verdict = judgeHeader(request, site);
  if (!verdict.accepted() || verdict.grantKey) return verdict;
  const std::string_view path = request.target.substr(0, request.target.find('?'));
  const bool read = request.method == "GET" || request.method == "HEAD";
  // A page of another origin (another port of this machine included) must
  // not see the view nor take the channel's places: the browser sends the
  // key's cookie with its upgrade too.
  if (read && request.upgrade && path == liveChannelPath) {
    // A missing Origin is refused here too, while fetchSite is judged only when it was sent.
    if (request.origin != site.origin) return {403, "live channel of another origin refused"};
    if (request.fetchSite && *request.fetchSite != "same-origin") {
      return {403, "live channel of another site refused"};
    }
  }
  if (read) return {};

  // The page's own origin is "http://" + the Host it was loaded from.
  if (!request.origin || *request.origin != "http://" + std::string(*request.host)) {
    return {403, "cross-origin request refused"};
  }
  if (!request.token || !constantTimeEqual(*request.token, site.token)) {
    return {403, "missing or wrong token"};
  }
  const std::string_view type = request.contentType.value_or("");
  const std::string_view media = type.substr(0, type.find(';'));
  // Other types on audioUploadPath fall through to the JSON rule at the end, so that path takes
  // JSON as well; recordingUploadPath takes audio/wav alone.
  if (path == audioUploadPath &&
      (media == "application/octet-stream" || media.starts_with("audio/"))) {
    return {};
  }
  if (path == recordingUploadPath) {
    if (media != "audio/wav") return {415, "the body must be audio/wav"};
    return {};
  }
  if (media != "application/json") {
    return {415, "the body must be application/json"};
  }
  return {};
}

// Goes by path alone, without the query or the content type, so JSON sent to audioUploadPath gets
// the audio limit.
std::size_t bodyLimit(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == audioUploadPath) return maximumAudioBytes;
  if (path == recordingUploadPath) return maximumRecordingBytes;
  return maximumBodyBytes;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns the first pair of that name, decoded: for key, a=1&key=x%2By+z gives x+y z. A name
// without = gives an empty string, which is distinct from the nothing returned for an absent name.
// A % without two hex digits after it is kept as it is.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      const std::string_view raw =
          equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      std::string value;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          value += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 &&
                   hexDigit(raw[i + 2]) >= 0) {
          value += static_cast<char>(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2]));
          i += 2;
        } else {
          value += raw[i];
        }
      }
      return value;
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string escapedForLog(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5c, so \x0a in the output can only stand for a real
    // newline. Bytes from 0x80 up pass, which leaves UTF-8 text readable.
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// /a?x=1&key=K&y=2 becomes /a?x=1&y=2, and /a?key=K becomes /a with no question mark left. Each
// key pair goes, not just the first, and names are matched undecoded as in queryValue(), so what
// is read there as the key is dropped here.
std::string withoutKey(std::string_view target) {
  const std::size_t question = target.find('?');
  std::string out(target.substr(0, question));
  if (question == std::string_view::npos) return out;
  std::string_view query = target.substr(question + 1);
  std::string kept;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    if (!pair.empty() && pair.substr(0, pair.find('=')) != "key") {
      if (!kept.empty()) kept += '&';
      kept += pair;
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  if (!kept.empty()) out += "?" + kept;
  return out;
}

}  // namespace quivo::app
