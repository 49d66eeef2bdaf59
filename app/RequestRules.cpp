#include "cli/serve/RequestRules.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quivo::serve {

ServedSite ServedSite::at(std::string_view address, bool loopback, unsigned short port,
                          std::string token) {
  const std::string suffix = ":" + std::to_string(port);
  const bool ipv6 = address.find(':') != std::string_view::npos;
  const std::string own = (ipv6 ? "[" + std::string(address) + "]" : std::string(address)) + suffix;
  ServedSite site;
  site.hosts.push_back(own);
  if (loopback) {
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
      std::string host = name + suffix;
      if (std::find(site.hosts.begin(), site.hosts.end(), host) == site.hosts.end()) {
        site.hosts.push_back(std::move(host));
      }
    }
  }
  site.origin = "http://" + own;
  site.token = std::move(token);
  return site;
}

bool ServedSite::acceptsHost(std::string_view host) const {
  // Host names compare without regard to letter case.
  return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& served) {
    return std::equal(served.begin(), served.end(), host.begin(), host.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  });
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

Verdict judge(const RequestFacts& request, const ServedSite& site) {
  if (request.fieldCount > maximumHeaderFields) return {431, "too many header fields"};
  if (!request.host || request.host->empty()) return {400, "no Host header"};
  if (!site.acceptsHost(*request.host)) return {403, "this Host is not served here"};
  if (request.target.size() > maximumTargetBytes) return {414, "the address is too long"};
  if (request.target.empty() || request.target.front() != '/') {
    return {400, "the target is not a path"};
  }
  if (request.method == "GET" || request.method == "HEAD") return {};
  if (request.method != "POST") return {405, "method not allowed"};

  // The page's own origin is "http://" + the Host it was loaded from.
  if (!request.origin || *request.origin != "http://" + std::string(*request.host)) {
    return {403, "cross-origin request refused"};
  }
  if (!request.token || !constantTimeEqual(*request.token, site.token)) {
    return {403, "missing or wrong token"};
  }
  const std::string_view type = request.contentType.value_or("");
  if (type.substr(0, type.find(';')) != "application/json") {
    return {415, "the body must be application/json"};
  }
  return {};
}

std::string makeToken() {
  std::uint8_t bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (const std::uint8_t byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

}  // namespace quivo::serve
