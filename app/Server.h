// The HTTP side of the learner's app, on Boost.Beast: the page and its
// assets, the JSON API, the widget's pictures and a stream of server-sent
// events that tells every open page when the view changed. One thread runs
// everything, so the app is never called concurrently.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "cli/serve/LearnerApp.h"
#include "cli/serve/RequestRules.h"

namespace quivo::serve {

class Server {
 public:
  // Binds and listens at once; throws boost::system::system_error when the
  // address cannot be bound (in use, not local).
  Server(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
         LearnerApp& app, bool loopback);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] unsigned short port() const;
  [[nodiscard]] const ServedSite& site() const;

  void start();
  void stop();

  // Builds the view and sends it to every open page when it differs from
  // the last one sent to them.
  void refresh();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quivo::serve
