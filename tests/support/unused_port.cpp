/*
 * Listens on loopback to learn a port number, then closes the socket to free it.
 */
#include "unused_port.hpp"

#include "loopback_socket.hpp"

namespace quellan::test {

int unused_port() {
  int port = 0;
  const LoopbackSocket socket = listen_on_loopback(1, port);
  if (socket != INVALID_LOOPBACK_SOCKET) close_socket(socket);
  return port;
}

}  // namespace quellan::test
