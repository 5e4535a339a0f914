/*
 * Implements the loopback calls on Winsock. Sockets come from new_socket, which starts the library
 * on first use, and native() and ours() convert between SOCKET and the signed integer callers
 * hold, so that Winsock's invalid value reaches them as INVALID_LOOPBACK_SOCKET.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "loopback_socket.hpp"

namespace quellan::test {
namespace {

SOCKET native(LoopbackSocket socket) { return static_cast<SOCKET>(socket); }

// INVALID_SOCKET is mapped by name, so callers compare with one constant on both systems.
LoopbackSocket ours(SOCKET socket) {
  return socket == INVALID_SOCKET ? INVALID_LOOPBACK_SOCKET : static_cast<LoopbackSocket>(socket);
}

// Winsock is started once for the test program and left running.
SOCKET new_socket() {
  // The static initialiser runs once even when several threads arrive together. If startup fails,
  // the result is kept and each later call returns INVALID_SOCKET.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

// Winsock takes lengths as int. A larger size is cut to INT_MAX, so one call may move fewer bytes
// than asked and the caller has to go on from the returned count.
int clamped(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

LoopbackSocket listen_on_loopback(int backlog, int& port) {
  const SOCKET listener = new_socket();
  if (listener == INVALID_SOCKET) return INVALID_LOOPBACK_SOCKET;
  // Port 0 asks the system for a free port, which getsockname then writes into `address`.
  sockaddr_in address = loopback(0);
  int length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(listener);
    return INVALID_LOOPBACK_SOCKET;
  }
  port = ntohs(address.sin_port);
  return ours(listener);
}

LoopbackSocket accept_within(LoopbackSocket listener, int timeout_ms) {
  WSAPOLLFD ready{native(listener), POLLRDNORM, 0};
  // 0 means the time ran out and a negative value an error; neither leaves a connection to accept.
  if (::WSAPoll(&ready, 1, timeout_ms) <= 0) return INVALID_LOOPBACK_SOCKET;
  return ours(::accept(native(listener), nullptr, nullptr));
}

LoopbackSocket connect_without_waiting(int port) {
  const SOCKET socket = new_socket();
  if (socket == INVALID_SOCKET) return INVALID_LOOPBACK_SOCKET;
  // Any non-zero value switches the socket to non-blocking mode, which has to happen before
  // connect for that call to return at once.
  u_long non_blocking = 1;
  ::ioctlsocket(socket, static_cast<long>(FIONBIO), &non_blocking);
  const sockaddr_in address = loopback(port);
  ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return ours(socket);
}

long receive_some(LoopbackSocket socket, char* buffer, std::size_t size) {
  return ::recv(native(socket), buffer, clamped(size), 0);
}

long send_some(LoopbackSocket socket, const char* bytes, std::size_t size) {
  // No flag is needed here, since Windows has no SIGPIPE.
  return ::send(native(socket), bytes, clamped(size), 0);
}

void shut_down(LoopbackSocket socket) { ::shutdown(native(socket), SD_BOTH); }

void close_socket(LoopbackSocket socket) { ::closesocket(native(socket)); }

}  // namespace quellan::test
