#include "app/Server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "app/EmbeddedAssets.h"
#include "app/MachineSpeech.h"
#include "app/PeerAccount.h"
#include "app/Screens.h"
#include "app/View.h"

namespace quivo::app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// How long a client may take to send a request's header, and then its body.
// The header's is short: a client that holds a connection open without
// asking anything takes a place another one may need.
constexpr auto headerTimeout = std::chrono::seconds(5);
constexpr auto readTimeout = std::chrono::seconds(10);
// Chart.js where Debian's libjs-chart.js installs it (the package depends on
// it), served at one fixed address for the progress screen.
constexpr std::string_view chartScriptAddress = "/vendor/chart.min.js";
constexpr const char* chartScriptFile = "/usr/share/javascript/chart.js/chart.min.js";
constexpr std::size_t maximumAssessmentsWaiting = 4;
// A persistent cookie (400 days, the longest browsers keep), so the key
// survives the browser's restarts as the key file survives the server's.
constexpr const char* keyCookieLifetime = "34560000";

// Every response forbids inline script and framing, and sniffing.
constexpr const char* contentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// The answer to a request without the key: nothing of the app, only where
// to get in.
constexpr const char* keyPage =
    "<!doctype html>\n<html lang=\"vi\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Quivo</title></head><body><main><h1>Cần mở bằng địa chỉ có khóa</h1>"
    "<p>Hãy mở địa chỉ mà lệnh <code>quivo serve</code> đã in ra (có phần "
    "<code>?key=…</code>).</p></main></body></html>\n";

std::optional<std::string_view> field(const http::request<http::string_body>& request,
                                      http::field name) {
  const auto found = request.find(name);
  if (found == request.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

std::optional<std::string_view> field(const http::request<http::string_body>& request,
                                      std::string_view name) {
  const auto found = request.find(beast::string_view(name.data(), name.size()));
  if (found == request.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

// A byte range of a file of `size` bytes, from a Range header: the first
// range of a "bytes=" set. Nothing when the header asks no range the server
// honours (the whole file is sent); `unsatisfiable` when it asks one outside
// the file.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  bool unsatisfiable = false;
};

constexpr std::uint64_t openRangeBytes = 1024 * 1024;

std::optional<ByteRange> byteRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header.starts_with(unit)) return std::nullopt;
  std::string_view spec = header.substr(unit.size());
  spec = spec.substr(0, spec.find(','));
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
  };
  const std::string_view from = spec.substr(0, dash);
  const std::string_view to = spec.substr(dash + 1);
  if (from.empty()) {  // the last N bytes
    const auto count = number(to);
    if (!count) return std::nullopt;
    if (*count == 0 || size == 0) return ByteRange{.first = 0, .last = 0, .unsatisfiable = true};
    return ByteRange{.first = size - std::min(*count, size), .last = size - 1};
  }
  const auto first = number(from);
  if (!first) return std::nullopt;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  // An open range is answered with at most openRangeBytes: the player asks
  // on from where the answer ended, and no one read holds up the server.
  if (to.empty()) last = std::min(last, *first + openRangeBytes - 1);
  if (!to.empty()) {
    const auto end = number(to);
    if (!end || *end < *first) return std::nullopt;
    last = std::min(*end, last);
  }
  if (*first >= size) return ByteRange{.first = 0, .last = 0, .unsatisfiable = true};
  return ByteRange{.first = *first, .last = last};
}

std::string errorJson(const std::string& message, bool retry = false) {
  return lc::json::encode(ErrorAnswer{.error = message, .retry = retry});
}

void log(const std::string& line) {
  std::fprintf(stderr, "quivo serve: %s\n", escapedForLog(line).c_str());
}

// Raises the soft descriptor limit to the hard one where allowed, and
// answers how many connections may be open at once: a quarter of the limit,
// so that files, pipes and modules always find a descriptor.
std::size_t connectionBound() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return maximumConnections;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 16,
                                 maximumConnections);
}

}  // namespace

class Channel;
class Session;

struct Server::State : std::enable_shared_from_this<Server::State> {
  State(asio::io_context& io, LearnerApp& app)
      : io(io), acceptor(io), backoff(io), app(app), work(asio::make_work_guard(changes)) {}

  asio::io_context& io;
  tcp::acceptor acceptor;
  asio::steady_timer backoff;
  LearnerApp& app;
  ServedSite site;
  std::string cookieName;
  bool loopback = true;
  uid_t account = ::geteuid();  // the learner's: the one account served on loopback
  std::vector<std::weak_ptr<Channel>> channels;  // oldest first
  // Every connection's session, oldest first, to choose one to close when
  // the bound is reached.
  std::list<std::weak_ptr<Session>> sessions;
  std::size_t openConnections = 0;  // sessions and channels
  std::size_t connectionLimit = maximumConnections;
  std::size_t bodyBytesInFlight = 0;  // declared (or bounded) bodies being read or handled
  std::set<uid_t> refusedAccounts;    // told on standard error already
  std::string lastView;                            // the last view sent to the open pages
  bool stopped = false;
  SpeechMaker speech;  // sentences spoken for the page, on a thread of their own

  // The change thread: runs LearnerApp::run, one change at a time.
  asio::io_context changes;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread changeThread;
  std::atomic<bool> stopping{false};

  // The assessment thread: one pronunciation assessment at a time.
  asio::io_context assessments;
  asio::executor_work_guard<asio::io_context::executor_type> assessmentWork{
      asio::make_work_guard(assessments)};
  std::thread assessmentThread;
  std::size_t assessmentsWaiting = 0;

  void accept();
  // Whether a new connection may be served: yes under the bound; at the
  // bound, only by closing the oldest connection still sending its first
  // header without having shown the key.
  [[nodiscard]] bool makeRoom();
  // On loopback, whether the other end belongs to the account served.
  [[nodiscard]] bool admits(const tcp::socket& socket);
  void broadcast(const std::string& view);
};

// Counts a connection against the server's bound while alive.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<Server::State> server) : server_(std::move(server)) {
    ++server_->openConnections;
  }
  ~ConnectionSlot() { --server_->openConnections; }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::shared_ptr<Server::State> server_;
};

// Holds a request body's bytes against the server's bound while alive.
class BodyReservation {
 public:
  BodyReservation(std::shared_ptr<Server::State> server, std::size_t bytes)
      : server_(std::move(server)), bytes_(bytes) {
    server_->bodyBytesInFlight += bytes_;
  }
  ~BodyReservation() { server_->bodyBytesInFlight -= bytes_; }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

 private:
  std::shared_ptr<Server::State> server_;
  std::size_t bytes_;
};

// One page's live channel: a WebSocket on which the server sends the view
// whenever it changes. Only the newest view waits to be sent; a page that
// reads slowly skips views, never falls behind. Reading goes on only to see
// the page close, which frees the channel's place at once.
class Channel : public std::enable_shared_from_this<Channel> {
 public:
  Channel(beast::tcp_stream stream, std::unique_ptr<ConnectionSlot> slot)
      : socket_(std::move(stream)), slot_(std::move(slot)) {}

  void start(http::request<http::string_body> request) {
    request_ = std::move(request);
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    timeouts.idle_timeout = std::chrono::seconds(20);
    timeouts.keep_alive_pings = true;
    socket_.set_option(timeouts);
    socket_.read_message_max(1024);
    socket_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->close();
      self->open_ = true;
      self->read();
      if (self->pending_) self->writeNext();
    });
  }

  void sendView(const std::string& view) {
    if (closed_) return;
    pending_ = view;
    if (open_ && !writing_) writeNext();
  }

  [[nodiscard]] bool closed() const { return closed_; }

  void close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).close();
  }

 private:
  void read() {
    socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->close();
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void writeNext() {
    if (!pending_ || closed_) return;
    writing_ = true;
    sending_ = std::move(*pending_);
    pending_.reset();
    socket_.text(true);
    socket_.async_write(asio::buffer(sending_),
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                          self->writing_ = false;
                          if (error) return self->close();
                          self->writeNext();
                        });
  }

  websocket::stream<beast::tcp_stream> socket_;
  std::unique_ptr<ConnectionSlot> slot_;
  http::request<http::string_body> request_;  // the upgrade, kept while it is answered
  beast::flat_buffer buffer_;
  std::optional<std::string> pending_;
  std::string sending_;
  bool open_ = false;
  bool writing_ = false;
  bool closed_ = false;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<Server::State> server,
          std::unique_ptr<ConnectionSlot> slot)
      : stream_(std::move(socket)), server_(std::move(server)), slot_(std::move(slot)) {}

  void start() { read(); }

  // Still sending a header without having shown the key: what the server
  // closes first when it is full. A connection that has shown the key never
  // makes way for one that has not.
  [[nodiscard]] bool evictable() const { return awaitingHeader_ && !keyed_ && !closed_; }
  void evict() { close(); }

 private:
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(maximumHeaderBytes));
    // The header first: the request is judged on it, and the body's bound
    // depends on where it goes (a declared length over it is refused at
    // once).
    parser_->body_limit(std::max({maximumBodyBytes, maximumAudioBytes, maximumRecordingBytes}));
    awaitingHeader_ = true;
    // A connection that has shown the key may wait longer for its next
    // request than a new one for its first.
    stream_.expires_after(keyed_ ? readTimeout : headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) {
          self->awaitingHeader_ = false;
          if (error) return self->onRead(error);
          if (!self->admit()) return;
          const auto target = self->parser_->get().target();
          const std::size_t limit = bodyLimit(std::string_view(target.data(), target.size()));
          const auto declared = self->parser_->content_length();
          if (declared && *declared > limit) return self->onRead(http::error::body_limit);
          self->parser_->body_limit(limit);
          const std::size_t expected = declared ? static_cast<std::size_t>(*declared)
                                       : self->parser_->chunked() ? limit
                                                                  : 0;
          if (self->server_->bodyBytesInFlight + expected > maximumBodyBytesInFlight) {
            log("too many request bodies in flight; refused one of " + std::to_string(expected) +
                " bytes");
            return self->write(
                json(http::status::service_unavailable,
                     errorJson("Máy đang nhận nhiều tệp cùng lúc; hãy thử lại sau ít giây.", true),
                     self->parser_->get().version(), false),
                false);
          }
          self->body_ = std::make_unique<BodyReservation>(self->server_, expected);
          self->stream_.expires_after(readTimeout);
          http::async_read(self->stream_, self->buffer_, *self->parser_,
                           [self](beast::error_code error, std::size_t) { self->onRead(error); });
        });
  }

  // The parts of a request (or of its header alone) that the rules read.
  [[nodiscard]] RequestFacts factsOf(const Request& request) const {
    std::size_t fields = 0;
    std::size_t hosts = 0;
    for (const auto& header : request) {
      ++fields;
      if (header.name() == http::field::host) ++hosts;
    }
    const std::string_view cookies = field(request, http::field::cookie).value_or("");
    return RequestFacts{
        .method = std::string_view(request.method_string().data(), request.method_string().size()),
        .target = std::string_view(request.target().data(), request.target().size()),
        .host = field(request, http::field::host),
        .hostCount = hosts,
        .cookieKey = cookieValue(cookies, server_->cookieName),
        .origin = field(request, http::field::origin),
        .token = field(request, std::string_view("X-Quivo-Token")),
        .contentType = field(request, http::field::content_type),
        .fieldCount = fields,
        .upgrade = websocket::is_upgrade(request),
        .fetchSite = field(request, std::string_view("Sec-Fetch-Site")),
    };
  }

  // Judges the request on its header alone. A refusal is answered at once
  // and the connection closed: not a byte of the body is read.
  bool admit() {
    const Request& header = parser_->get();
    verdict_ = judge(factsOf(header), server_->site);
    if (verdict_.accepted()) {
      keyed_ = true;
      return true;
    }
    if (verdict_.status == 401) {
      write(plain(http::status::unauthorized, keyPage, header.version(), false,
                  "text/html; charset=utf-8"),
            false);
    } else {
      write(plain(static_cast<http::status>(verdict_.status), verdict_.reason + "\n",
                  header.version(), false),
            false);
    }
    return false;
  }

  void onRead(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == asio::error::operation_aborted || error == asio::error::connection_reset ||
        error == asio::error::eof) {
      close();
      return;
    }
    if (error == http::error::body_limit) return refuse(413, "the request body is too large");
    if (error == http::error::header_limit) return refuse(431, "the request header is too large");
    if (error) return refuse(400, "malformed request: " + error.message());
    handle(parser_->release());
  }

  void refuse(unsigned status, const std::string& reason) {
    Response response = plain(static_cast<http::status>(status), reason + "\n", 11, false);
    write(std::move(response), false);
  }

  static Response plain(http::status status, std::string body, unsigned version, bool keepAlive,
                        const char* type = "text/plain; charset=utf-8") {
    Response response(status, version);
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    response.set(http::field::server, "quivo");
    response.set("Content-Security-Policy", contentSecurityPolicy);
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Frame-Options", "DENY");
    response.keep_alive(keepAlive);
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
  }

  static Response json(http::status status, std::string body, unsigned version, bool keepAlive) {
    return plain(status, std::move(body), version, keepAlive, "application/json");
  }

  // A request admitted on its header (admit), with its body.
  void handle(Request request) {
    const std::string_view target(request.target().data(), request.target().size());
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    if (verdict_.grantKey) {
      Response response = plain(http::status::see_other, "", version, keepAlive);
      response.set(http::field::location, withoutKey(target));
      response.set(http::field::set_cookie,
                   server_->cookieName + "=" + server_->site.key +
                       "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + keyCookieLifetime);
      write(std::move(response), keepAlive);
      return;
    }
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const bool head = request.method() == http::verb::head;

    if (path == liveChannelPath && websocket::is_upgrade(request)) {
      return openChannel(std::move(request));
    }
    if (request.method() == http::verb::post && path == audioUploadPath) {
      return uploadAudio(query, std::move(request.body()), version, keepAlive);
    }
    if (request.method() == http::verb::post) {
      return post(path, query, request.body(), version, keepAlive);
    }
    if (path == "/api/speech" || path == "/api/speech/audio") {
      return speak(path == "/api/speech/audio", query, version, keepAlive, head);
    }

    Response response;
    try {
      constexpr std::string_view mediaPrefix = "/media/";
      if (path.starts_with(mediaPrefix)) {
        response = media(path.substr(mediaPrefix.size()), field(request, http::field::range),
                         version, keepAlive);
      } else {
        response = get(path, query, version, keepAlive);
      }
    } catch (const std::exception& error) {
      log(std::string(path) + ": " + error.what());
      response = json(http::status::internal_server_error,
                      errorJson("Có lỗi trong ứng dụng; hãy thử lại.", true), version, keepAlive);
    }
    if (head) {
      const auto length = response.body().size();
      response.body().clear();
      response.content_length(length);
    }
    write(std::move(response), keepAlive);
  }

  // A sentence spoken by the machine: its answer (where each word is
  // spoken, with its highlight) or its WAV audio. Made on the speech
  // thread; the answer is written back here.
  void speak(bool audio, std::string_view query, unsigned version, bool keepAlive, bool head) {
    std::string text = queryValue(query, "text").value_or("");
    const bool slow = queryValue(query, "slow").value_or("0") == "1";
    server_->speech.speak(
        std::move(text), slow,
        [self = shared_from_this(), audio, version, keepAlive, head](
            std::shared_ptr<const SpokenSentence> sentence, std::exception_ptr error) {
          asio::post(self->server_->io, [self, sentence = std::move(sentence),
                                         error = std::move(error), audio, version, keepAlive,
                                         head] {
            if (self->server_->stopped) return self->close();
            Response response =
                error   ? failure(error, version, keepAlive)
                : audio ? plain(http::status::ok, sentence->wav, version, keepAlive, "audio/wav")
                        : json(http::status::ok, sentence->json, version, keepAlive);
            if (head) {
              const auto length = response.body().size();
              response.body().clear();
              response.content_length(length);
            }
            self->write(std::move(response), keepAlive);
          });
        });
  }

  // A song's audio, whole or one byte range of it. The file is read as
  // asked, a range at a time: the player asks the rest as it plays.
  Response media(std::string_view songID, std::optional<std::string_view> range, unsigned version,
                 bool keepAlive) {
    const auto file = server_->app.audio(songID);
    if (!file) {
      return plain(http::status::not_found, "Bài hát này chưa có âm thanh.\n", version, keepAlive);
    }
    std::ifstream in(file->path, std::ios::binary);
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(file->path, sizeError);
    if (!in || sizeError) {
      throw std::runtime_error("cannot read " + file->path.string());
    }
    std::optional<ByteRange> part = range ? byteRange(*range, size) : std::nullopt;
    if (part && part->unsatisfiable) {
      Response response =
          plain(http::status::range_not_satisfiable, "", version, keepAlive, "text/plain");
      response.set(http::field::content_range, "bytes */" + std::to_string(size));
      response.set(http::field::accept_ranges, "bytes");
      return response;
    }
    const std::uint64_t first = part ? part->first : 0;
    const std::uint64_t last = part ? part->last : (size == 0 ? 0 : size - 1);
    const std::uint64_t count = size == 0 ? 0 : last - first + 1;
    std::string bytes(count, '\0');
    in.seekg(static_cast<std::streamoff>(first));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (static_cast<std::uint64_t>(in.gcount()) != count) {
      throw std::runtime_error("short read of " + file->path.string());
    }
    Response response =
        plain(part ? http::status::partial_content : http::status::ok, std::move(bytes), version,
              keepAlive, std::string(file->mediaType).c_str());
    response.set(http::field::accept_ranges, "bytes");
    if (part) {
      response.set(http::field::content_range, "bytes " + std::to_string(first) + "-" +
                                                   std::to_string(last) + "/" +
                                                   std::to_string(size));
    }
    return response;
  }

  Response get(std::string_view path, std::string_view query, unsigned version, bool keepAlive) {
    if (isScreenAddress(path)) {
      std::string page(asset("index.html")->bytes);
      const std::string placeholder = "{{TOKEN}}";
      page.replace(page.find(placeholder), placeholder.size(), server_->site.token);
      // The learner's theme from the first paint: no light flash in the dark.
      const std::string scheme = "{{SCHEME}}";
      page.replace(page.find(scheme), scheme.size(), server_->app.theme());
      // A song not in the catalog: the page says so, and the status too.
      constexpr std::string_view songPrefix = "/songs/";
      const bool missing =
          path.starts_with(songPrefix) &&
          !server_->app.hasSong(
              queryValue("id=" + std::string(path.substr(songPrefix.size())), "id").value_or(""));
      return plain(missing ? http::status::not_found : http::status::ok, std::move(page), version,
                   keepAlive, "text/html; charset=utf-8");
    }
    if (path == "/api/songs") {
      return json(http::status::ok, server_->app.songList(), version, keepAlive);
    }
    if (path == "/api/song" || path == "/api/song/mask") {
      const std::string id = queryValue(query, "id").value_or("");
      std::optional<std::string> answer;
      if (path == "/api/song") {
        answer = server_->app.song(id);
      } else {
        const auto integer = [&](std::string_view name) -> std::int64_t {
          const std::string value = queryValue(query, name).value_or("0");
          std::int64_t number = 0;
          const auto [end, error] =
              std::from_chars(value.data(), value.data() + value.size(), number);
          if (error != std::errc() || end != value.data() + value.size()) return 0;
          return number;
        };
        answer = server_->app.mask(id, integer("percent"), integer("seed"));
      }
      if (!answer) {
        return json(http::status::not_found, errorJson("Bài hát này không có trong danh sách."),
                    version, keepAlive);
      }
      return json(http::status::ok, std::move(*answer), version, keepAlive);
    }
    if (path == "/api/view") {
      return json(http::status::ok, server_->app.view(), version, keepAlive);
    }
    if (path == "/api/practice") {
      return json(http::status::ok, server_->app.practice(), version, keepAlive);
    }
    if (path == "/api/progress") {
      const std::string text = queryValue(query, "days").value_or("365");
      std::int64_t days = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
      if (error != std::errc() || end != text.data() + text.size()) days = 0;
      try {
        return json(http::status::ok, server_->app.progress(days), version, keepAlive);
      } catch (const Refusal& refusal) {
        std::fprintf(stderr, "quivo serve: %s: %s\n", std::string(path).c_str(),
                     refusal.detail().c_str());
        return json(static_cast<http::status>(refusal.status()), errorJson(refusal.what()), version,
                    keepAlive);
      }
    }
    if (path == chartScriptAddress) {
      // Read at each request: a missing package answers 404 and the
      // progress screen keeps its tables.
      std::ifstream in(chartScriptFile, std::ios::binary);
      if (!in) return plain(http::status::not_found, "", version, keepAlive);
      std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return plain(http::status::ok, std::move(script), version, keepAlive,
                   "text/javascript; charset=utf-8");
    }
    if (path == "/api/phrase") {
      const auto id = queryValue(query, "id");
      const auto phrase = id ? server_->app.phrase(*id) : std::nullopt;
      if (!phrase) {
        return json(http::status::not_found, errorJson("Mẫu câu này không có trong thư viện."),
                    version, keepAlive);
      }
      return json(http::status::ok, *phrase, version, keepAlive);
    }
    if (path == "/api/speaking") {
      return json(http::status::ok, server_->app.speaking(), version, keepAlive);
    }
    if (path == "/api/speaking/model-words") {
      auto words = server_->app.modelWords(queryValue(query, "id").value_or(""));
      if (!words) {
        return json(http::status::not_found, errorJson("Câu này không có trong khóa học."), version,
                    keepAlive);
      }
      return json(http::status::ok, std::move(*words), version, keepAlive);
    }
    if (path == "/api/speaking/model" || path == "/api/speaking/audio") {
      const std::string id = queryValue(query, "id").value_or("");
      std::optional<std::string> wav;
      if (path == "/api/speaking/model") {
        wav = server_->app.modelAudio(id);
      } else if (const auto file = server_->app.recording(id)) {
        wav = lc::readFile(*file);
      }
      if (!wav) {
        return json(http::status::not_found, errorJson("Không có bản ghi âm này."), version,
                    keepAlive);
      }
      return plain(http::status::ok, std::move(*wav), version, keepAlive, "audio/wav");
    }
    if (path == "/api/word") {
      const auto id = queryValue(query, "id");
      const auto word = id ? server_->app.word(*id) : std::nullopt;
      if (!word) {
        return json(http::status::not_found, errorJson("Từ này không có trong khóa học."), version,
                    keepAlive);
      }
      return json(http::status::ok, *word, version, keepAlive);
    }
    constexpr std::string_view widgetPrefix = "/widget/";
    constexpr std::string_view svgSuffix = ".svg";
    if (path.starts_with(widgetPrefix) && path.ends_with(svgSuffix)) {
      const std::string_view name =
          path.substr(widgetPrefix.size(), path.size() - widgetPrefix.size() - svgSuffix.size());
      if (const WidgetPicture* picture = server_->app.picture(name)) {
        Response response =
            plain(http::status::ok, picture->svg, version, keepAlive, "image/svg+xml");
        // The drawing is an image, never a document: no script runs in it,
        // and its inline styles are cairo's own.
        response.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
        return response;
      }
    }
    if (const EmbeddedAsset* found = asset(path.substr(1));
        found != nullptr && path != "/index.html") {
      return plain(http::status::ok, std::string(found->bytes), version, keepAlive, found->type);
    }
    return plain(http::status::not_found, "Không có trang này.\n", version, keepAlive);
  }

  void post(std::string_view path, std::string_view query, const std::string& body,
            unsigned version, bool keepAlive) {
    LearnerApp& app = server_->app;
    std::optional<PreparedChange> change;
    try {
      if (path == "/api/session/start") {
        change = app.prepareStartSession();
      } else if (path == "/api/speaking/shadowing") {
        return write(json(http::status::ok, app.shadowing(lc::json::decode<ShadowingRequest>(body)),
                          version, keepAlive),
                     keepAlive);
      } else if (path == recordingUploadPath) {
        change = app.prepareRecording(queryValue(query, "exercise").value_or(""),
                                      queryValue(query, "mode").value_or(""), body);
      } else if (path == "/api/speaking/delete") {
        change = app.prepareDeleteAttempt(lc::json::decode<AttemptRequest>(body));
      } else if (path == "/api/speaking/assess") {
        return assess(app.prepareAssessment(lc::json::decode<AttemptRequest>(body)), version,
                      keepAlive);
      } else if (path == "/api/review") {
        change = app.prepareReview(lc::json::decode<ReviewRequest>(body));
      } else if (path == "/api/settings") {
        change = app.prepareSettings(lc::json::decode<SettingsRequest>(body));
      } else if (path == "/api/bookmark") {
        change = app.prepareBookmark(lc::json::decode<BookmarkRequest>(body));
      } else if (path == "/api/insights/save") {
        change = app.prepareSaveInsight(lc::json::decode<SaveInsightRequest>(body));
      } else if (path == "/api/insights/rate") {
        change = app.prepareRateInsight(lc::json::decode<RateInsightRequest>(body));
      } else if (path == "/api/song/check") {
        return write(json(http::status::ok, app.checkMask(lc::json::decode<MaskCheckRequest>(body)),
                          version, keepAlive),
                     keepAlive);
      } else if (path == "/api/widget/tap") {
        std::string answer = app.tapWidget(lc::json::decode<TapRequest>(body));
        server_->broadcast(answer);
        return write(json(http::status::ok, std::move(answer), version, keepAlive), keepAlive);
      } else if (path == "/api/catalogs/refresh") {
        // Answered once the refresh is done, with the view it left.
        app.refreshCatalogs(
            true, [self = shared_from_this(), version, keepAlive](std::string answer) {
              if (self->server_->stopped) return self->close();
              self->server_->broadcast(answer);
              self->write(json(http::status::ok, std::move(answer), version, keepAlive), keepAlive);
            });
        return;
      } else if (path == "/api/search") {
        return write(json(http::status::ok, app.search(lc::json::decode<SearchRequest>(body)),
                          version, keepAlive),
                     keepAlive);
      } else {
        return write(
            json(http::status::not_found, errorJson("Không có yêu cầu này."), version, keepAlive),
            keepAlive);
      }
    } catch (...) {
      return write(failure(std::current_exception(), version, keepAlive), keepAlive);
    }
    runChange(std::move(*change), version, keepAlive);
  }

  // A song's audio file from the page: checked and stored, then recorded in
  // the state as a change.
  void uploadAudio(std::string_view query, std::string body, unsigned version, bool keepAlive) {
    std::optional<PreparedChange> change;
    try {
      change = server_->app.prepareSongAudio(queryValue(query, "id").value_or(""), std::move(body));
    } catch (...) {
      return write(failure(std::current_exception(), version, keepAlive), keepAlive);
    }
    runChange(std::move(*change), version, keepAlive);
  }

  // An assessment runs on the assessment thread (seconds of recognition
  // hold up neither pages nor changes); its result is then stored as a
  // change, whose answer is this request's.
  void assess(AssessmentJob job, unsigned version, bool keepAlive) {
    if (server_->assessmentsWaiting >= maximumAssessmentsWaiting) {
      return write(failure(std::make_exception_ptr(
                               Refusal(503, "Đang chấm nhiều bản ghi; hãy thử lại sau ít giây.",
                                       "too many assessments waiting", true)),
                           version, keepAlive),
                   keepAlive);
    }
    ++server_->assessmentsWaiting;
    asio::post(server_->assessments, [self = shared_from_this(), job = std::move(job), version,
                                      keepAlive] {
      std::optional<PreparedChange> change;
      std::exception_ptr error;
      try {
        change = LearnerApp::prepareStoreAssessment(
            job.attemptID, LearnerApp::assess(job, self->server_->stopping));
      } catch (...) {
        error = std::current_exception();
      }
      asio::post(self->server_->io, [self, change = std::move(change), error, version, keepAlive] {
        --self->server_->assessmentsWaiting;
        if (self->server_->stopped) return self->close();
        if (error) return self->write(failure(error, version, keepAlive), keepAlive);
        self->runChange(std::move(*change), version, keepAlive);
      });
    });
  }

  // The change waits for its turn on the change thread; its answer comes
  // back here.
  void runChange(PreparedChange change, unsigned version, bool keepAlive) {
    asio::post(server_->changes, [self = shared_from_this(), change = std::move(change), version,
                                  keepAlive] {
      ChangeOutcome outcome = self->server_->app.run(change, self->server_->stopping);
      asio::post(self->server_->io, [self, outcome = std::move(outcome), version, keepAlive] {
        if (self->server_->stopped) return self->close();
        Response response;
        try {
          std::string answer = self->server_->app.finish(outcome);
          // Every page hears of the change, this one in its answer as well.
          self->server_->broadcast(answer);
          response = json(http::status::ok, std::move(answer), version, keepAlive);
        } catch (...) {
          response = self->failure(std::current_exception(), version, keepAlive);
        }
        self->write(std::move(response), keepAlive);
      });
    });
  }

  // The answer for a request that failed: the learner's sentence, the
  // detail on standard error.
  static Response failure(const std::exception_ptr& error, unsigned version, bool keepAlive) {
    try {
      std::rethrow_exception(error);
    } catch (const Refusal& refusal) {
      if (!refusal.detail().empty()) log(refusal.detail());
      return json(static_cast<http::status>(refusal.status()),
                  errorJson(refusal.what(), refusal.retry()), version, keepAlive);
    } catch (const lc::json::DecodingError& decoding) {
      log(std::string("bad request: ") + decoding.what());
      return json(http::status::bad_request, errorJson("Yêu cầu không hợp lệ."), version,
                  keepAlive);
    } catch (const std::exception& other) {
      log(other.what());
      return json(http::status::internal_server_error,
                  errorJson("Có lỗi trong ứng dụng; hãy thử lại.", true), version, keepAlive);
    }
  }

  void openChannel(Request request) {
    auto& channels = server_->channels;
    std::erase_if(channels, [](const std::weak_ptr<Channel>& channel) {
      const auto alive = channel.lock();
      return !alive || alive->closed();
    });
    if (channels.size() >= maximumChannels) {
      write(plain(http::status::service_unavailable, "Quá nhiều trang đang mở.\n", 11, false),
            false);
      return;
    }
    auto channel = std::make_shared<Channel>(std::move(stream_), std::move(slot_));
    channels.push_back(channel);
    channel->start(std::move(request));
  }

  void write(Response response, bool keepAlive) {
    body_.reset();  // the request's body has been used by now
    auto shared = std::make_shared<Response>(std::move(response));
    stream_.expires_after(readTimeout);
    http::async_write(
        stream_, *shared,
        [self = shared_from_this(), shared, keepAlive](beast::error_code error, std::size_t) {
          if (error || !keepAlive) {
            self->close();
            return;
          }
          self->read();
        });
  }

  void close() {
    closed_ = true;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Server::State> server_;
  std::unique_ptr<ConnectionSlot> slot_;
  std::unique_ptr<BodyReservation> body_;
  Verdict verdict_;  // the current request's, from its header
  bool awaitingHeader_ = false;
  bool keyed_ = false;  // a request on this connection has shown the key
  bool closed_ = false;
};

bool Server::State::makeRoom() {
  sessions.remove_if([](const std::weak_ptr<Session>& session) { return session.expired(); });
  if (openConnections < connectionLimit) return true;
  for (const auto& weak : sessions) {
    if (const auto session = weak.lock(); session && session->evictable()) {
      session->evict();
      return true;
    }
  }
  return false;
}

bool Server::State::admits(const tcp::socket& socket) {
  if (!loopback) return true;
  beast::error_code error;
  const tcp::endpoint local = socket.local_endpoint(error);
  if (error) return false;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return false;
  const std::optional<uid_t> owner = loopbackPeerAccount(local, peer);
  if (owner == account) return true;
  // Told once per account, so that a flood of connections cannot fill the log.
  const uid_t who = owner.value_or(static_cast<uid_t>(-1));
  if (refusedAccounts.size() < 64 && refusedAccounts.insert(who).second) {
    log(owner ? "refused connections from another account (uid " + std::to_string(who) + ")"
              : std::string("refused a connection whose account is unknown"));
  }
  return false;
}

void Server::State::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (self->stopped) return;
    if (error) {
      // Out of descriptors (or another passing failure): wait a moment
      // rather than spin on a listener that stays ready.
      log("accept: " + error.message());
      self->backoff.expires_after(std::chrono::milliseconds(100));
      self->backoff.async_wait([self](beast::error_code waited) {
        if (!waited && !self->stopped) self->accept();
      });
      return;
    }
    // Another account's connection is closed before a byte of it is read.
    if (self->admits(socket) && self->makeRoom()) {
      auto session = std::make_shared<Session>(std::move(socket), self,
                                               std::make_unique<ConnectionSlot>(self));
      self->sessions.push_back(session);
      session->start();
    } else {
      beast::error_code ignored;
      socket.close(ignored);
    }
    self->accept();
  });
}

void Server::State::broadcast(const std::string& view) {
  lastView = view;
  std::erase_if(channels, [&](const std::weak_ptr<Channel>& weak) {
    const auto channel = weak.lock();
    if (!channel || channel->closed()) return true;
    channel->sendView(view);
    return false;
  });
}

Server::Server(asio::io_context& io, const tcp::endpoint& endpoint, LearnerApp& app, bool loopback,
               const AccessKey& key)
    : state_(std::make_shared<State>(io, app)) {
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  const unsigned short port = acceptor.local_endpoint().port();
  state_->site = ServedSite::at(endpoint.address().to_string(), port, key.key, key.csrfToken);
  state_->loopback = loopback;
  state_->connectionLimit = connectionBound();
  state_->cookieName = keyCookieName(port);
  state_->changeThread = std::thread([state = state_.get()] { state->changes.run(); });
  state_->assessmentThread = std::thread([state = state_.get()] { state->assessments.run(); });
}

Server::~Server() { stop(); }

unsigned short Server::port() const { return state_->acceptor.local_endpoint().port(); }

const ServedSite& Server::site() const { return state_->site; }

void Server::start() { state_->accept(); }

void Server::stop() {
  state_->stopped = true;
  state_->stopping = true;
  state_->speech.stop();
  beast::error_code ignored;
  state_->acceptor.close(ignored);
  state_->backoff.cancel();
  for (const auto& weak : state_->channels) {
    if (const auto channel = weak.lock()) channel->close();
  }
  state_->channels.clear();
  state_->work.reset();
  state_->changes.stop();
  if (state_->changeThread.joinable()) state_->changeThread.join();
  // An assessment under way is given up (its child process killed) within a
  // tenth of a second.
  state_->assessmentWork.reset();
  state_->assessments.stop();
  if (state_->assessmentThread.joinable()) state_->assessmentThread.join();
}

void Server::refresh() {
  const std::string view = state_->app.view();
  if (view != state_->lastView) state_->broadcast(view);
}

}  // namespace quivo::app
