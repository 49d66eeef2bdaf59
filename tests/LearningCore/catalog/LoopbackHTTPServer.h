// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests of real
// transfers. One connection at a time, one request per connection; the
// handler decides each response. Requests and the body bytes sent are
// recorded. A response may hang (send nothing) until the server is destroyed,
// for timeout and cancellation tests.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "LearningCore/foundation/UniqueFd.h"

namespace lc::testing {

class LoopbackHTTPServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of header `name` (any case), if present.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  };

  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string body = {};
    bool hang = false;  // keep the connection open and silent
  };

  using Handler = std::function<Response(const Request&)>;

  explicit LoopbackHTTPServer(Handler handler);
  LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
  LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;
  ~LoopbackHTTPServer();

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path
  [[nodiscard]] std::string url(std::string_view path) const;

  [[nodiscard]] std::vector<Request> requests() const;
  [[nodiscard]] std::size_t bodyBytesSent() const;

 private:
  void serve();
  void answer(int connection);
  bool waitReadable(int fd) const;  // false when the server is stopping

  Handler handler_;
  UniqueFd listener_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  int port_ = 0;
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<Request> requests_;
  std::size_t bodyBytesSent_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed again).
[[nodiscard]] int closedLoopbackPort();

}  // namespace lc::testing
