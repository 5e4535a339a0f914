/*
 * Implements the loopback calls on POSIX sockets, widening the int descriptor to LoopbackSocket
 * and narrowing it again on each use. Sockets are created or accepted close-on-exec, so programs
 * started by the tests do not inherit them and keep connections open.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_socket.hpp"

namespace quellan::test {

LoopbackSocket listen_on_loopback(int backlog, int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return INVALID_LOOPBACK_SOCKET;
  // The port stays zero, which lets the system choose a free one; getsockname below reads back
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return INVALID_LOOPBACK_SOCKET;
  }
  port = ntohs(address.sin_port);
  return listener;
}

LoopbackSocket accept_within(LoopbackSocket listener, int timeout_ms) {
  pollfd ready{static_cast<int>(listener), POLLIN, 0};
  // poll gives 0 on a timeout and -1 on an error; both count as no connection.
  if (::poll(&ready, 1, timeout_ms) <= 0) return INVALID_LOOPBACK_SOCKET;
  const int socket = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return socket < 0 ? INVALID_LOOPBACK_SOCKET : socket;
}

LoopbackSocket connect_without_waiting(int port) {
  // On a non-blocking socket connect returns at once, usually with the handshake still under way,
  // so its result is not looked at.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return INVALID_LOOPBACK_SOCKET;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

long receive_some(LoopbackSocket socket, char* buffer, std::size_t size) {
  return ::recv(static_cast<int>(socket), buffer, size, 0);
}

long send_some(LoopbackSocket socket, const char* bytes, std::size_t size) {
  // With MSG_NOSIGNAL a write to a closed connection returns -1 and does not end the process with
  // SIGPIPE.
  return ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
}

// The descriptor stays allocated until close_socket, so a thread still using it does not meet a
// reused number.
void shut_down(LoopbackSocket socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

void close_socket(LoopbackSocket socket) { ::close(static_cast<int>(socket)); }

}  // namespace quellan::test
