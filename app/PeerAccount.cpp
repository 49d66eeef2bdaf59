#include "app/PeerAccount.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace quivo::app {

namespace {

// Closes the netlink socket on every path.
class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
  ~NetlinkSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// Copies an address into the request's 4-word form (IPv4 in the first word).
void copyAddress(const boost::asio::ip::address& address, __be32 (&out)[4]) {
  std::memset(out, 0, sizeof out);
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::memcpy(out, bytes.data(), bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::memcpy(out, bytes.data(), bytes.size());
  }
}

}  // namespace

std::optional<uid_t> loopbackPeerAccount(const boost::asio::ip::tcp::endpoint& local,
                                         const boost::asio::ip::tcp::endpoint& peer) {
  if (local.address().is_v4() != peer.address().is_v4()) return std::nullopt;
  const NetlinkSocket netlink;
  if (netlink.get() < 0) return std::nullopt;
  // A wait that cannot hold up the server's thread: the kernel answers an
  // exact lookup at once, or not at all.
  const timeval wait{.tv_sec = 0, .tv_usec = 200'000};
  ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, not a dump
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = peer.address().is_v4() ? AF_INET : AF_INET6;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  // The client's socket, seen from its own side: its source is the peer.
  request.body.id.idiag_sport = htons(peer.port());
  request.body.id.idiag_dport = htons(local.port());
  copyAddress(peer.address(), request.body.id.idiag_src);
  copyAddress(local.address(), request.body.id.idiag_dst);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return std::nullopt;
  }
  alignas(nlmsghdr) std::array<char, 8192> buffer{};
  // One answer is expected; a few messages at most are read.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::recv(netlink.get(), buffer.data(), buffer.size(), 0);
    if (size <= 0) return std::nullopt;
    auto length = static_cast<unsigned>(size);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_type == NLMSG_ERROR || message->nlmsg_type == NLMSG_DONE) {
        return std::nullopt;
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      if (found->id.idiag_sport != request.body.id.idiag_sport ||
          found->id.idiag_dport != request.body.id.idiag_dport) {
        continue;
      }
      // A listener or a time-wait entry is never the other end of a live
      // connection (the lookup falls back to them once the client's socket
      // is gone), and a socket no process holds has no inode: its uid says
      // nothing about who connected.
      if (found->idiag_state == TCP_LISTEN || found->idiag_state == TCP_TIME_WAIT ||
          found->idiag_inode == 0) {
        return std::nullopt;
      }
      return static_cast<uid_t>(found->idiag_uid);
    }
  }
  return std::nullopt;
}

}  // namespace quivo::app
