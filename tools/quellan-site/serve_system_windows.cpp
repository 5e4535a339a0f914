/*
 * Sets up, waits on and ends sockets through Winsock, and turns console events into stop requests.
 * The handler and wait() meet in one process-wide atomic flag, which the constructor resets and
 * wait() checks about every 200 ms.
 */
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>

#include "serve_system.hpp"

namespace quellan::site {

namespace {

// Set by the console's control handler, which Windows runs on a thread of
// its own; wait() polls it.
std::atomic<bool> stop_requested{false};

BOOL WINAPI on_console_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop_requested = true;
      // TRUE marks the event as handled, so on Ctrl+C the default handler, which would end the
      // process, does not run.
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void clear_socket_error() { WSASetLastError(0); }

std::string last_socket_error() {
  const int code = WSAGetLastError();
  return code == 0 ? std::string() : std::system_category().message(code);
}

void set_listen_options(socket_t socket) {
  const BOOL yes = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

bool wait_for_socket(socket_t socket, SocketWait what, std::chrono::milliseconds limit) {
  WSAPOLLFD entry{socket, static_cast<SHORT>(what == SocketWait::Read ? POLLRDNORM : POLLWRNORM), 0};
  // A negative timeout would wait without end, hence the clamp to 0. Running out of time gives 0
  // and a failure -1, so both come out false.
  return ::WSAPoll(&entry, 1, static_cast<INT>(std::max<std::int64_t>(limit.count(), 0))) > 0;
}

void shut_down_socket(socket_t socket) { ::shutdown(socket, SD_BOTH); }

StopRequests::StopRequests() {
  // Reset before the handler is registered: the other way round could erase a request that had
  // just arrived.
  stop_requested = false;
  ::SetConsoleCtrlHandler(on_console_control, TRUE);
}

StopRequests::~StopRequests() { ::SetConsoleCtrlHandler(on_console_control, FALSE); }

bool StopRequests::wait(const std::atomic<bool>& ended) {
  while (!ended.load()) {
    if (stop_requested.load()) return true;
    ::Sleep(200);
  }
  // Read again because a request may arrive during the last sleep, while `ended` is being set; it
  // still counts as a stop.
  return stop_requested.load();
}

}  // namespace quellan::site
