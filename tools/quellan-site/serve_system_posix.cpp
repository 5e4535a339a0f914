#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <ctime>

#include "serve_system.hpp"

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

void set_listen_options(socket_t socket) {
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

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
  const timespec poll{0, 200'000'000};
  while (!ended.load()) {
    if (::sigtimedwait(&signals, nullptr, &poll) >= 0) return true;
  }
  return false;
}

}  // namespace quellan::site
