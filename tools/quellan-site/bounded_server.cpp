#include "bounded_server.hpp"

#include <utility>

#include "request_stream.hpp"
#include "serve_system.hpp"

namespace quellan::site {

namespace {

// The library hands each accepted connection to a task queue; this one runs
// the task at once, on the accepting thread. The task is only
// process_and_close_socket, which hands the connection on without waiting.
class RunAtOnce final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

void close_connection(socket_t socket) {
  shut_down_socket(socket);
  httplib::detail::close_socket(socket);
}

}  // namespace

BoundedServer::BoundedServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [] { return new RunAtOnce; };
  threads_.reserve(limits_.threads);
  for (std::size_t i = 0; i < limits_.threads; ++i) {
    threads_.emplace_back([this] { serve_connections(); });
  }
}

BoundedServer::~BoundedServer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const Waiting& waiting : waiting_) httplib::detail::close_socket(waiting.socket);
    waiting_.clear();
    for (const socket_t socket : serving_) shut_down_socket(socket);
  }
  arrived_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool BoundedServer::process_and_close_socket(socket_t socket) {
  {
    const std::lock_guard lock(mutex_);
    if (!stopping_ && held_ < limits_.held) {
      ++held_;
      waiting_.push_back({socket, Clock::now() + limits_.request_time});
      arrived_.notify_one();
      return true;
    }
  }
  close_connection(socket);
  return false;
}

void BoundedServer::serve_connections() {
  for (;;) {
    Waiting next{};
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      next = waiting_.front();
      waiting_.pop_front();
      serving_.insert(next.socket);
    }
    serve(next.socket, next.deadline);
    {
      // Out of serving_ before it is closed: its number may be reused at once.
      const std::lock_guard lock(mutex_);
      serving_.erase(next.socket);
      --held_;
    }
    close_connection(next.socket);
  }
}

// The library's keep-alive rules (at most keep_alive_max_count_ requests on
// one connection), with a deadline for each request.
void BoundedServer::serve(socket_t socket, Clock::time_point first_deadline) {
  RequestStream stream(socket, std::chrono::ceil<std::chrono::milliseconds>(
                                   std::chrono::seconds(write_timeout_sec_) +
                                   std::chrono::microseconds(write_timeout_usec_)));
  stream.expect_request_by(first_deadline);
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    bool client_closes = false;
    if (!process_request(stream, left == 1, client_closes, nullptr) || client_closes ||
        stream.late()) {
      return;
    }
    stream.expect_request_by(Clock::now() + limits_.request_time);
  }
}

}  // namespace quellan::site
