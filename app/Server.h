// The HTTP side of the learner's app, on Boost.Beast: the page at every
// screen's address, its assets, the JSON API, the widget's pictures and a
// WebSocket per open page (the live channel) that tells the page when the
// view changed. One thread serves everything and calls the app; changes to
// the learner state run on a second thread (LearnerApp::run), so a lock held
// by another process never holds up a page, an asset, the channel or a
// signal.
//
// Who is served: on a loopback address, only connections from the account
// that runs the server (the kernel's socket diagnostics name the owner of the
// other end); any other is closed before a byte of it is read. On any
// address, every request then needs the key (RequestRules.h), judged on its
// header before any of its body is read.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "app/AccessKey.h"
#include "app/LearnerApp.h"
#include "app/RequestRules.h"

namespace quivo::app {

// Bounds on what the server holds at once. Open connections stay well under
// the descriptor limit (raised to its hard limit at start where allowed):
// the smaller of maximumConnections and a quarter of that limit. Bodies
// being read count against maximumBodyBytesInFlight (two of the largest).
inline constexpr std::size_t maximumConnections = 1024;
inline constexpr std::size_t maximumChannels = 48;
inline constexpr std::size_t maximumBodyBytesInFlight = 2 * maximumAudioBytes;

class Server {
 public:
  // Binds and listens at once; throws boost::system::system_error when the
  // address cannot be bound (in use, not local).
  Server(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
         LearnerApp& app, bool loopback, const AccessKey& key);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] unsigned short port() const;
  [[nodiscard]] const ServedSite& site() const;

  void start();
  // Closes the listener and every channel and ends the change thread (a
  // change in progress finishes its save first; one waiting for the lock
  // gives up). Returns within a few milliseconds.
  void stop();

  // Builds the view and sends it to every open page when it differs from
  // the last one sent to them.
  void refresh();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quivo::app
