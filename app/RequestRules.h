// What the learner's app accepts from a browser, decided before any handler
// runs. The app serves one learner, so the rules keep everyone else out: one
// Host header naming the served address and port (which defeats DNS
// rebinding); the app's key, as its cookie on every request (another local
// account or web page without it gets nothing); and for every request that
// changes something a POST carrying the key's token and an Origin of the
// served page (which defeats cross-site forms and fetches); the live
// channel opens only for the served page's own origin. GET never changes
// anything. The server applies these rules to a request's header, before
// any of its body is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quivo::app {

// Requests are refused beyond these bounds.
inline constexpr std::size_t maximumHeaderBytes = 8 * 1024;
inline constexpr std::size_t maximumHeaderFields = 48;
inline constexpr std::size_t maximumBodyBytes = 16 * 1024;
inline constexpr std::size_t maximumTargetBytes = 2 * 1024;

// The POSTs whose body is not JSON: a song's audio file as it is
// (application/octet-stream or an audio/ type), up to maximumAudioBytes, and a
// speaking recording, sent as a WAV file ("audio/wav") of at most
// maximumRecordingBytes.
inline constexpr std::string_view audioUploadPath = "/api/song/audio";
inline constexpr std::size_t maximumAudioBytes = 32 * 1024 * 1024;
inline constexpr std::string_view recordingUploadPath = "/api/speaking/record";
inline constexpr std::size_t maximumRecordingBytes = 2 * 1024 * 1024;

// The largest body a request to `target` may carry.
[[nodiscard]] std::size_t bodyLimit(std::string_view target);

// Where the app is served and its key (AccessKey.h).
struct ServedSite {
  std::vector<std::string> hosts;  // accepted Host values, "127.0.0.1:8686"
  std::string origin;              // the page's own origin, "http://127.0.0.1:8686"
  std::string key;                 // what the cookie and ?key= must carry
  std::string token;               // what a change's X-Quivo-Token must carry

  // The site at `address` (as text, IPv6 without brackets) and `port`.
  // The Host must name the address itself with the port: not localhost,
  // which may reach another family's listener that is not ours.
  [[nodiscard]] static ServedSite at(std::string_view address, unsigned short port, std::string key,
                                     std::string token);

  // Whether a Host header's value names this site (letter case aside).
  [[nodiscard]] bool acceptsHost(std::string_view host) const;
};

// The parts of a request the rules read. Absent headers are nullopt.
struct RequestFacts {
  std::string_view method;
  std::string_view target;
  std::optional<std::string_view> host;
  std::size_t hostCount = 1;   // how many Host headers came
  std::string_view cookieKey;  // the key cookie's value, empty when absent
  std::optional<std::string_view> origin;
  std::optional<std::string_view> token;  // the X-Quivo-Token header
  std::optional<std::string_view> contentType;
  std::size_t fieldCount = 0;
  bool upgrade = false;                       // asks for a WebSocket
  std::optional<std::string_view> fetchSite;  // the Sec-Fetch-Site header
};

// Where the page opens its live channel (a WebSocket).
inline constexpr std::string_view liveChannelPath = "/api/live";

struct Verdict {
  unsigned status = 0;  // 0: accepted; otherwise the HTTP status to answer
  std::string reason;
  // A GET of an address carrying the right ?key=: answer with the cookie
  // and a redirect to the address without the key.
  bool grantKey = false;
  [[nodiscard]] bool accepted() const { return status == 0; }
};

// The verdict on a request: 431 too many header fields; 400 no Host, more
// than one, or a target that is not an absolute path; 414 a target longer
// than allowed; 403 a Host that is not served here; 401 neither the key's
// cookie nor (on a GET) the right ?key=; 403 a POST without the token or
// with an Origin other than the page's, or a live channel asked for by
// another origin (its Origin, or a Sec-Fetch-Site other than same-origin);
// 415 a POST body that is not JSON
// (nor, to audioUploadPath, audio or octet-stream; at recordingUploadPath:
// not audio/wav);
// 405 any method but GET, HEAD and POST.
[[nodiscard]] Verdict judge(const RequestFacts& request, const ServedSite& site);

// Compares in time that depends only on the lengths.
[[nodiscard]] bool constantTimeEqual(std::string_view a, std::string_view b);

// The value of `name` in a query string, with '+' and %XX decoded; a '%'
// not followed by two hex digits stays as it is.
[[nodiscard]] std::optional<std::string> queryValue(std::string_view query, std::string_view name);

// `text` fit for one log line: control characters (line breaks, NUL, escape
// sequences) and backslashes written as \xNN, so that request text cannot
// forge or hide lines on standard error.
[[nodiscard]] std::string escapedForLog(std::string_view text);

// The target without its `key` parameter ("/study?key=K&x=1" → "/study?x=1").
[[nodiscard]] std::string withoutKey(std::string_view target);

}  // namespace quivo::app
