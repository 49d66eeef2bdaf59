// Which local account holds the other end of a loopback TCP connection, as
// the kernel's socket diagnostics (NETLINK_SOCK_DIAG, inet_diag) tell it:
// the owner of the client's socket, looked up by its four addresses. Only
// meaningful on loopback, where both ends live in this machine's kernel.
#pragma once

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>
#include <optional>

namespace quivo::app {

// The uid owning the socket whose local end is `peer` and whose remote end
// is `local` (the server's side of an accepted connection). Nothing when the
// kernel does not know it: the client closed it already, or it is no
// longer owned by a process (an orphan, a time-wait entry).
[[nodiscard]] std::optional<uid_t> loopbackPeerAccount(const boost::asio::ip::tcp::endpoint& local,
                                                       const boost::asio::ip::tcp::endpoint& peer);

}  // namespace quivo::app
