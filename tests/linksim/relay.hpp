// One client connection through the simulated path: the client's socket, a
// socket to the server, and per direction a reader that puts bytes on that
// direction's Link and a writer that hands them over when they arrive.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "link.hpp"

namespace linksim {

struct Totals {
  std::atomic<std::uint64_t> to_clients{0};  // bytes written to clients
  std::atomic<std::uint64_t> to_server{0};
  std::atomic<std::uint64_t> connections{0};
  std::atomic<std::uint64_t> resets{0};      // connections reset on purpose
  std::atomic<std::uint64_t> requests{0};    // request heads seen, all connections
};

struct Path {
  Link up;    // client to server
  Link down;  // server to client
  Clock::duration round_trip;
  std::uint64_t reset_every = 0;  // reset the response of every Nth request; 0: never
  std::uint64_t queue_cap = 0;    // bytes a direction of a connection holds at most
  std::string server_host;
  std::uint16_t server_port = 0;
  Totals totals;
};

// Relays one accepted client connection until both directions have ended or
// it is reset; closes client_fd. Runs on the calling thread (and three more).
void relay_connection(Path& path, int client_fd);

}  // namespace linksim
