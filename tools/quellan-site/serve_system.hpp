// What `quellan-site serve` needs of the system beyond cpp-httplib: how its
// listening socket is set up, how its connections are waited on and ended,
// and how a stop request (Ctrl+C) reaches it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

namespace quellan::site {

// Options for the listening socket, before it is bound. POSIX systems: only
// SO_REUSEADDR (the library's default also sets SO_REUSEPORT, which lets a
// second server share a port in use and take half its requests), so a
// restart works while old connections linger. Windows: SO_EXCLUSIVEADDRUSE,
// since SO_REUSEADDR there lets another program take over the port.
void set_listen_options(socket_t socket);  // cpp-httplib's socket type

// The system's last socket error: cleared before a call, read after it
// fails. The text is empty when the failure set none (a name that did not
// resolve).
void clear_socket_error();
[[nodiscard]] std::string last_socket_error();

enum class SocketWait { Read, Write };

// Waits at most `limit` until `socket` can be read (bytes, its end or an
// error are there) or written. False when the time runs out first or the
// wait itself fails.
[[nodiscard]] bool wait_for_socket(socket_t socket, SocketWait what, std::chrono::milliseconds limit);

// Ends both directions of a connected socket, which wakes a thread waiting
// on it; the socket stays open until it is closed.
void shut_down_socket(socket_t socket);

// Catches the stop requests from its construction on: SIGINT and SIGTERM on
// POSIX systems (blocked in every thread started afterwards, so they reach
// only wait()), Ctrl+C, Ctrl+Break and the console closing on Windows.
// Construct it before the server starts its threads. One at a time.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // Blocks until a stop request arrives (true) or `ended` is set (false).
  [[nodiscard]] bool wait(const std::atomic<bool>& ended);
};

}  // namespace quellan::site
