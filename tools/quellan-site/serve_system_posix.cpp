/*
 * Implements socket setup, waiting and stop requests with POSIX sockets and signals. The error
 * helpers work on the calling thread's errno, so clearing it, making the call and reading the text
 * belong on one thread. Stop signals run no handler here: the constructor blocks them and wait()
 * collects them as pending, both using the same set.
 */
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <ctime>

#include "serve_system.hpp"

#include "files/os_error.hpp"

namespace quellan::site {

namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void clear_socket_error() { errno = 0; }

std::string last_socket_error() { return errno == 0 ? std::string() : system_message(errno); }

void set_listen_options(socket_t socket) {
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool wait_for_socket(socket_t socket, SocketWait what, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + limit;
  pollfd entry{socket, static_cast<short>(what == SocketWait::Read ? POLLIN : POLLOUT), 0};
  for (;;) {
    // Rounding up turns a remaining 0.4 ms into a 1 ms poll instead of a busy loop of zero waits.
    // The clamp below matters because a negative timeout makes poll wait without end.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    // An interrupted poll goes round again with only the time left, so signals cannot stretch the
    // limit.
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

void shut_down_socket(socket_t socket) { ::shutdown(socket, SHUT_RDWR); }

// Every thread started afterwards inherits this mask, so the stop signals
// reach only the sigtimedwait below, never a handler in the middle of a
// request.
StopRequests::StopRequests() {
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopRequests::~StopRequests() = default;

bool StopRequests::wait(const std::atomic<bool>& ended) {
  const sigset_t signals = stop_signals();
  // 0.2 seconds, which bounds how long a set `ended` goes unnoticed.
  const timespec poll{0, 200'000'000};
  while (!ended.load()) {
    if (::sigtimedwait(&signals, nullptr, &poll) >= 0) return true;
  }
  return false;
}

}  // namespace quellan::site
