#include "cli/serve/Server.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/JsonReader.h"
#include "cli/serve/EmbeddedAssets.h"

namespace quivo::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto readTimeout = std::chrono::seconds(10);
constexpr std::size_t maximumEventStreams = 32;

// Every response forbids inline script and framing, and sniffing.
constexpr const char* contentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `name` in a query string, with '+' and %XX decoded; a '%'
// not followed by two hex digits stays as it is.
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

}  // namespace

class EventStream;

struct Server::State : std::enable_shared_from_this<Server::State> {
  State(asio::io_context& io, LearnerApp& app) : io(io), acceptor(io), app(app) {}

  asio::io_context& io;
  tcp::acceptor acceptor;
  LearnerApp& app;
  ServedSite site;
  std::vector<std::weak_ptr<EventStream>> streams;
  std::string lastView;  // the last view sent to the open pages
  bool stopped = false;

  void accept();
  std::string currentView();
  void broadcast(const std::string& view);
};

// One page's event stream: the response's head, then one event per change
// and a comment now and then, so that a closed page is noticed.
class EventStream : public std::enable_shared_from_this<EventStream> {
 public:
  EventStream(beast::tcp_stream stream, std::shared_ptr<Server::State> server)
      : stream_(std::move(stream)),
        heartbeat_(stream_.get_executor()),
        server_(std::move(server)) {}

  void start(const std::string& view) {
    stream_.expires_never();
    send(
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
        "Content-Security-Policy: " +
        std::string(contentSecurityPolicy) + "\r\n\r\nretry: 500\n\n");
    sendView(view);
    beat();
  }

  void sendView(const std::string& view) { send("event: view\ndata: " + view + "\n\n"); }

  [[nodiscard]] bool closed() const { return closed_; }

  void close() {
    closed_ = true;
    heartbeat_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  void beat() {
    heartbeat_.expires_after(std::chrono::seconds(15));
    heartbeat_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error || self->closed_) return;
      self->send(": still here\n\n");
      self->beat();
    });
  }

  void send(std::string bytes) {
    if (closed_) return;
    queue_.push_back(std::move(bytes));
    if (queue_.size() == 1) writeNext();
  }

  void writeNext() {
    asio::async_write(stream_, asio::buffer(queue_.front()),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) {
                          self->close();
                          return;
                        }
                        self->queue_.pop_front();
                        if (!self->queue_.empty()) self->writeNext();
                      });
  }

  beast::tcp_stream stream_;
  asio::steady_timer heartbeat_;
  std::shared_ptr<Server::State> server_;
  std::deque<std::string> queue_;
  bool closed_ = false;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<Server::State> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}

  void start() { read(); }

 private:
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  void read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(maximumHeaderBytes));
    parser_->body_limit(maximumBodyBytes);
    stream_.expires_after(readTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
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

  void handle(Request request) {
    std::size_t fields = 0;
    for ([[maybe_unused]] const auto& header : request) ++fields;
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view method(request.method_string().data(), request.method_string().size());
    const RequestFacts facts{
        .method = method,
        .target = target,
        .host = field(request, http::field::host),
        .origin = field(request, http::field::origin),
        .token = field(request, std::string_view("X-Quivo-Token")),
        .contentType = field(request, http::field::content_type),
        .fieldCount = fields,
    };
    const Verdict verdict = judge(facts, server_->site);
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    if (!verdict.accepted()) {
      write(plain(static_cast<http::status>(verdict.status), verdict.reason + "\n", version, false),
            false);
      return;
    }
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const bool head = request.method() == http::verb::head;

    Response response;
    try {
      if (request.method() == http::verb::post) {
        response = post(path, request.body(), version, keepAlive);
      } else {
        if (path == "/api/events" && !head) return openEventStream();
        response = get(path, query, version, keepAlive);
      }
    } catch (const Refusal& refusal) {
      response = plain(static_cast<http::status>(refusal.status()), errorJson(refusal.what()),
                       version, keepAlive, "application/json");
    } catch (const lc::json::DecodingError& error) {
      response =
          plain(http::status::bad_request, errorJson(std::string("bad request: ") + error.what()),
                version, keepAlive, "application/json");
    } catch (const std::exception& error) {
      response = plain(http::status::internal_server_error, errorJson(error.what()), version,
                       keepAlive, "application/json");
    }
    if (head) {
      const auto length = response.body().size();
      response.body().clear();
      response.content_length(length);
    }
    write(std::move(response), keepAlive);
  }

  static std::string errorJson(const std::string& message) {
    std::string out;
    lc::json::Writer writer(out);
    writer.beginObject();
    writer.key("error");
    writer.value(message);
    writer.endObject();
    return out;
  }

  Response get(std::string_view path, std::string_view query, unsigned version, bool keepAlive) {
    if (path == "/" || path == "/index.html") {
      std::string page(asset("index.html")->bytes);
      const std::string placeholder = "{{TOKEN}}";
      page.replace(page.find(placeholder), placeholder.size(), server_->site.token);
      return plain(http::status::ok, std::move(page), version, keepAlive,
                   "text/html; charset=utf-8");
    }
    if (path == "/api/view") {
      return plain(http::status::ok, server_->currentView(), version, keepAlive,
                   "application/json");
    }
    if (path == "/api/word") {
      const auto id = queryValue(query, "id");
      const auto word = id ? server_->app.word(*id) : std::nullopt;
      if (!word)
        return plain(http::status::not_found, errorJson("no such word"), version, keepAlive,
                     "application/json");
      return plain(http::status::ok, *word, version, keepAlive, "application/json");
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
    return plain(http::status::not_found, "not found\n", version, keepAlive);
  }

  Response post(std::string_view path, const std::string& body, unsigned version, bool keepAlive) {
    LearnerApp& app = server_->app;
    std::string answer;
    if (path == "/api/session/start") {
      answer = app.startSession();
    } else if (path == "/api/review") {
      answer = app.review(lc::json::decode<ReviewRequest>(body));
    } else if (path == "/api/settings") {
      answer = app.saveSettings(lc::json::decode<SettingsRequest>(body));
    } else if (path == "/api/bookmark") {
      answer = app.setBookmark(lc::json::decode<BookmarkRequest>(body));
    } else if (path == "/api/widget/tap") {
      answer = app.tapWidget(lc::json::decode<TapRequest>(body));
    } else if (path == "/api/search") {
      return plain(http::status::ok, app.search(lc::json::decode<SearchRequest>(body)), version,
                   keepAlive, "application/json");
    } else {
      return plain(http::status::not_found, errorJson("not found"), version, keepAlive,
                   "application/json");
    }
    // Every page hears of the change, this one in its answer as well.
    server_->broadcast(answer);
    return plain(http::status::ok, std::move(answer), version, keepAlive, "application/json");
  }

  void openEventStream() {
    auto& streams = server_->streams;
    std::erase_if(streams, [](const std::weak_ptr<EventStream>& stream) {
      const auto alive = stream.lock();
      return !alive || alive->closed();
    });
    if (streams.size() >= maximumEventStreams) {
      write(plain(http::status::service_unavailable, "too many open pages\n", 11, false), false);
      return;
    }
    auto stream = std::make_shared<EventStream>(std::move(stream_), server_);
    streams.push_back(stream);
    stream->start(server_->currentView());
  }

  void write(Response response, bool keepAlive) {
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
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Server::State> server_;
};

}  // namespace

void Server::State::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (self->stopped) return;
    if (!error) std::make_shared<Session>(std::move(socket), self)->start();
    self->accept();
  });
}

std::string Server::State::currentView() { return app.view(); }

void Server::State::broadcast(const std::string& view) {
  lastView = view;
  std::erase_if(streams, [&](const std::weak_ptr<EventStream>& weak) {
    const auto stream = weak.lock();
    if (!stream || stream->closed()) return true;
    stream->sendView(view);
    return false;
  });
}

Server::Server(asio::io_context& io, const tcp::endpoint& endpoint, LearnerApp& app, bool loopback)
    : state_(std::make_shared<State>(io, app)) {
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  std::string address = endpoint.address().to_string();
  state_->site = ServedSite::at(address, loopback, acceptor.local_endpoint().port(), makeToken());
}

Server::~Server() = default;

unsigned short Server::port() const { return state_->acceptor.local_endpoint().port(); }

const ServedSite& Server::site() const { return state_->site; }

void Server::start() { state_->accept(); }

void Server::stop() {
  state_->stopped = true;
  beast::error_code ignored;
  state_->acceptor.close(ignored);
  for (const auto& weak : state_->streams) {
    if (const auto stream = weak.lock()) stream->close();
  }
  state_->streams.clear();
}

void Server::refresh() {
  const std::string previous = state_->lastView;
  const std::string view = state_->app.view();
  if (view != previous) state_->broadcast(view);
}

}  // namespace quivo::serve
