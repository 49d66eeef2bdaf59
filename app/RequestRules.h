// What the learner's app accepts from a browser, decided before any handler
// runs. The app listens on loopback for one learner, so the rules keep other
// web pages out: a Host header naming the served address and port (which
// defeats DNS rebinding), and for every request that changes something a
// POST carrying this run's token and an Origin of the served page (which
// defeats cross-site forms and fetches). GET never changes anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quivo::serve {

// Requests are refused beyond these bounds.
inline constexpr std::size_t maximumHeaderBytes = 8 * 1024;
inline constexpr std::size_t maximumHeaderFields = 48;
inline constexpr std::size_t maximumBodyBytes = 16 * 1024;
inline constexpr std::size_t maximumTargetBytes = 2 * 1024;

// Where the app is served and the token of this run.
struct ServedSite {
  std::vector<std::string> hosts;  // accepted Host values, "127.0.0.1:8686"
  std::string origin;              // the page's own origin, "http://127.0.0.1:8686"
  std::string token;

  // The site at `address` (as text, IPv6 without brackets) and `port`. On
  // loopback the Host may be 127.0.0.1, localhost or [::1] with the port;
  // elsewhere only the address itself. The origin is the first host's.
  [[nodiscard]] static ServedSite at(std::string_view address, bool loopback, unsigned short port,
                                     std::string token);

  // Whether a Host header's value names this site (letter case aside).
  [[nodiscard]] bool acceptsHost(std::string_view host) const;
};

// The parts of a request the rules read. Absent headers are nullopt.
struct RequestFacts {
  std::string_view method;
  std::string_view target;
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> token;  // the X-Quivo-Token header
  std::optional<std::string_view> contentType;
  std::size_t fieldCount = 0;
};

struct Verdict {
  unsigned status = 0;  // 0: accepted; otherwise the HTTP status to answer
  std::string reason;
  [[nodiscard]] bool accepted() const { return status == 0; }
};

// The verdict on a request: 431 too many header fields; 400 no Host or a
// target that is not an absolute path; 414 a target longer than allowed;
// 403 a Host that is not served here, or a POST without the token or with an
// Origin other than the page's; 415 a POST body that is not JSON; 405 any
// method but GET, HEAD and POST.
[[nodiscard]] Verdict judge(const RequestFacts& request, const ServedSite& site);

// Compares in time that depends only on the lengths.
[[nodiscard]] bool constantTimeEqual(std::string_view a, std::string_view b);

// A fresh random token for one run: 32 bytes from the kernel, as hex.
[[nodiscard]] std::string makeToken();

}  // namespace quivo::serve
