/*
 * Opens a loopback listener on a port the kernel picks, builds the clients' address from that
 * port, and polls the listener for queued connections.
 */
#include "support/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace halcyra {

SilentServer::SilentServer() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so bind picks a free one and getsockname reads it back for base_url().
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A long queue: every client the tests start is taken in without an accept.
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 128) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the silent server could not listen");
  }
  m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  ::close(m_listener);
}

std::string SilentServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(m_port);
}

bool SilentServer::wait_for_connection(std::chrono::milliseconds timeout) const {
  pollfd listener{m_listener, POLLIN, 0};
  // A queued connection makes the listener readable; a timeout (0) and a failed poll (-1) both
  // give false.
  return ::poll(&listener, 1, static_cast<int>(timeout.count())) == 1;
}

}  // namespace halcyra
