// An httplib::Server that slow or idle clients cannot hold up. Left to
// itself the library gives a connection a fresh read timeout for every piece
// that arrives, so a client that sends a header line every few seconds keeps
// one of its threads forever, and it queues connections behind its busy
// threads without end. This server instead:
//   - gives each request a deadline: the request line, the headers and any
//     body must all have arrived within `request_time` of the moment the
//     server started waiting for the request (for a connection's first
//     request, the moment it was accepted). A request that misses it gets no
//     answer, and its connection is closed;
//   - serves connections on a fixed number of threads, and holds at most
//     `held` connections at once, served or waiting for a thread: one
//     accepted beyond that is closed at once.
// Responses are written with the library's write timeout. Handlers are set
// and the server bound and listened on as for any httplib::Server.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quellan::site {

struct ConnectionLimits {
  std::chrono::milliseconds request_time;
  std::size_t threads;
  std::size_t held;  // no fewer than `threads`
};

class BoundedServer : public httplib::Server {
 public:
  // Starts the threads.
  explicit BoundedServer(ConnectionLimits limits);
  // Closes every connection still held and joins the threads. Destroy the
  // server only after its listening has ended (stop(), then the return of
  // listen_after_bind).
  ~BoundedServer() override;
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    socket_t socket;
    Clock::time_point deadline;  // of its first request
  };

  // Called by the library's accept loop for each new connection (its task
  // queue runs it on the spot): hands it to the threads, or closes it.
  bool process_and_close_socket(socket_t socket) override;
  void serve_connections();
  void serve(socket_t socket, Clock::time_point first_deadline);

  const ConnectionLimits limits_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Waiting> waiting_;
  std::set<socket_t> serving_;  // shut down on stopping, to wake their threads
  std::size_t held_ = 0;        // waiting_ and serving_ together
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quellan::site
