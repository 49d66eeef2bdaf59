/*
 * Runs a scripted HTTP server on one background thread: it accepts a connection, reads the request
 * head, records it, asks the handler for a response and sends that before accepting the next.
 * Waits for input go through waitReadable, which also watches a wake pipe. The destructor writes
 * one byte to that pipe and nothing reads it, so the current wait and later ones all report a stop
 * and the thread can be joined. The recorded requests and the body count are shared with the
 * test's threads under mutex_.
 */
#include "LoopbackHTTPServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace lc::testing {
namespace {

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change it.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Once a first character is found, the backward search must succeed too, so the length cannot
// underflow. For " a " both positions are 1 and the length is 1 - 1 + 1 = 1.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. sin_port
// is in network byte order, hence ntohs.
UniqueFd boundLoopbackSocket(int& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("getsockname");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// send may accept just part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a write
// to a closed connection into an error return; otherwise SIGPIPE would end the test process.
void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;  // the client went away; nothing to do
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace

// If a header is repeated, the first one received wins.
std::optional<std::string> LoopbackHTTPServer::Request::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (sameName(field, name)) return value;
  }
  return std::nullopt;
}

// The thread starts last because serve() uses the listener and the wake pipe at once, and because
// a throw from an earlier step then leaves no running thread behind. Listening has already begun
// when the constructor returns, so a client can connect immediately and wait in the backlog.
LoopbackHTTPServer::LoopbackHTTPServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = boundLoopbackSocket(port_);
  if (::listen(listener_.get(), 16) != 0) fail("listen");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) fail("pipe2");
  wakeRead_.reset(pipeFds[0]);
  wakeWrite_.reset(pipeFds[1]);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
  const char stop = 's';
  (void)::write(wakeWrite_.get(), &stop, 1);
  thread_.join();
}

std::string LoopbackHTTPServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackHTTPServer::Request> LoopbackHTTPServer::requests() const {
  std::scoped_lock lock(mutex_);
  return requests_;
}

std::size_t LoopbackHTTPServer::bodyBytesSent() const {
  std::scoped_lock lock(mutex_);
  return bodyBytesSent_;
}

// The wake pipe is tested first, so a stop wins even when fd is ready as well. Any event on fd
// counts as readable, including a hang-up or an error, so that the caller's next recv or accept
// reports it.
bool LoopbackHTTPServer::waitReadable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
  while (true) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void LoopbackHTTPServer::serve() {
  while (waitReadable(listener_.get())) {
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.valid()) answer(connection.get());
  }
}

void LoopbackHTTPServer::answer(int connection) {
  std::string received;
  std::size_t headerEnd = std::string::npos;
  // The head may arrive in pieces, and the blank line itself may be split between two reads, so
  // the whole buffer is searched each time.
  while (headerEnd == std::string::npos) {
    if (!waitReadable(connection)) return;
    char buffer[4096];
    const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) return;
    received.append(buffer, static_cast<std::size_t>(count));
    headerEnd = received.find("\r\n\r\n");
  }

  Request request;
  std::string_view head(received.data(), headerEnd);
  const auto lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target has 6 - 3 - 1 = 2 characters:
  // "/a".
  const auto secondSpace = requestLine.find(' ', firstSpace + 1);
  request.method = std::string(requestLine.substr(0, firstSpace));
  request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
  // The head stops before the final blank line, so its last line has no "\r\n" after it; the npos
  // case then consumes what is left and ends the loop below.
  head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
  while (!head.empty()) {
    const auto end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      request.headers.emplace_back(std::string(line.substr(0, colon)),
                                   std::string(trimmed(line.substr(colon + 1))));
    }
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
  }
  {
    // The lock ends with this block, before the handler runs, so a handler may call requests()
    // without deadlock and will find the current request there.
    std::scoped_lock lock(mutex_);
    requests_.push_back(request);
  }

  const Response response = handler_(request);
  if (response.hang) {
    // Silent until the server stops (or the client gives up and closes).
    (void)waitReadable(connection);
    return;
  }
  // These statuses carry no body, so neither a length nor body bytes are sent. A HEAD reply
  // differs: it keeps Content-Length but leaves out the body.
  const bool bodyless = response.status == 304 || response.status == 204;
  std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reason(response.status) + "\r\nConnection: close\r\n";
  if (!bodyless) reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  for (const auto& [name, value] : response.headers) reply += name + ": " + value + "\r\n";
  reply += "\r\n";
  if (!bodyless && request.method != "HEAD") {
    reply += response.body;
    // Counted before sending, so a test that has received the reply already sees its bytes in the
    // total.
    std::scoped_lock lock(mutex_);
    bodyBytesSent_ += response.body.size();
  }
  sendAll(connection, reply);
  // Let the client read everything before the connection closes.
  ::shutdown(connection, SHUT_WR);
  // Closing a socket with unread input can reset the connection and lose data still on its way to
  // the client. Reading until the client closes, or the server stops, avoids that.
  char drain[256];
  while (waitReadable(connection) && ::recv(connection, drain, sizeof drain, 0) > 0) {
  }
}

int closedLoopbackPort() {
  int port = 0;
  const UniqueFd fd = boundLoopbackSocket(port);
  return port;  // closed when fd goes out of scope; nothing listened on it
}

}  // namespace lc::testing
