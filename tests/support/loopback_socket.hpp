// The few TCP calls the raw test servers make on 127.0.0.1, over BSD sockets
// or Winsock. A socket is an integer; INVALID_LOOPBACK_SOCKET when a call failed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellan::test {

using LoopbackSocket = std::intptr_t;
inline constexpr LoopbackSocket INVALID_LOOPBACK_SOCKET = -1;

// A socket bound to 127.0.0.1 on an ephemeral port (stored in `port`) and
// listening with `backlog`.
LoopbackSocket listen_on_loopback(int backlog, int& port);
// A connection from the queue of `listener`, or INVALID_LOOPBACK_SOCKET when
// none came within `timeout_ms`.
LoopbackSocket accept_within(LoopbackSocket listener, int timeout_ms);
// Starts connecting to 127.0.0.1:`port` without waiting for the answer.
LoopbackSocket connect_without_waiting(int port);
// What recv and send return: bytes moved, 0 or less when the peer is gone.
// Sending never raises SIGPIPE.
long receive_some(LoopbackSocket socket, char* buffer, std::size_t size);
long send_some(LoopbackSocket socket, const char* bytes, std::size_t size);
// Shuts both directions down, waking a thread blocked on the socket.
void shut_down(LoopbackSocket socket);
void close_socket(LoopbackSocket socket);

}  // namespace quellan::test
