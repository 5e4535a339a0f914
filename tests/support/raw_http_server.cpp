/*
 * Serves scripted HTTP over raw sockets: an acceptor thread takes connections and gives each its
 * own thread, which runs the script on a RawConnection. The server's mutex guards the recorded
 * heads, the socket list and the stopping flag, which these threads share with the test. Shutdown
 * goes in order: wake everyone, join the acceptor, join the connection threads, then close the
 * sockets. SilentListener instead listens and never accepts.
 */
#include "raw_http_server.hpp"


namespace quellan::test {

std::string RawConnection::read_request_head() {
  while (true) {
    // The 4 keeps the blank line's "\r\n\r\n" in the head. Bytes after it stay in pending_ for the
    // next call, so a body or a second request that arrived early is not lost.
    if (const auto end = pending_.find("\r\n\r\n"); end != std::string::npos) {
      std::string head = pending_.substr(0, end + 4);
      pending_.erase(0, end + 4);
      const std::lock_guard lock(server_.mutex_);
      server_.heads_.push_back(head);
      return head;
    }
    char buffer[4096];
    const long received = receive_some(socket_, buffer, sizeof buffer);
    // The peer is gone or the server is stopping; an unfinished head is neither returned nor
    // recorded.
    if (received <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(received));
  }
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // One call may take only part of the bytes, so the loop sends the rest.
    const long sent = send_some(socket_, bytes.data(), bytes.size());
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::hold(std::chrono::milliseconds duration) {
  std::unique_lock lock(server_.mutex_);
  // Waiting releases the mutex. The result is true when the full duration passed and false when
  // the server began to stop.
  return !server_.stop_signal_.wait_for(lock, duration, [this] { return server_.stopping_; });
}

RawHttpServer::RawHttpServer(Script script) : script_(std::move(script)) {
  listener_ = listen_on_loopback(64, port_);
  if (listener_ == INVALID_LOOPBACK_SOCKET) return;
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Done under the same lock that sets stopping_, so accept_loop cannot add a socket that misses
    // its shutdown.
    for (const LoopbackSocket socket : sockets_) shut_down(socket);
  }
  stop_signal_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  // No new connection after the acceptor ended, so the list is final.
  for (auto& connection : connections_) connection.join();
  // Closed only after the joins, because the connection threads use these sockets until they end.
  for (const LoopbackSocket socket : sockets_) close_socket(socket);
  if (listener_ != INVALID_LOOPBACK_SOCKET) close_socket(listener_);
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawHttpServer::request_heads() const {
  const std::lock_guard lock(mutex_);
  return heads_;
}

std::size_t RawHttpServer::connection_count() const {
  const std::lock_guard lock(mutex_);
  return sockets_.size();
}

void RawHttpServer::accept_loop() {
  while (true) {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // The short timeout brings the loop back to check stopping_ about every 20 ms.
    const LoopbackSocket socket = accept_within(listener_, 20);
    if (socket == INVALID_LOOPBACK_SOCKET) continue;
    const std::lock_guard lock(mutex_);
    // The server may have begun to stop since the check above; this socket is not in the list yet,
    // so it is closed here.
    if (stopping_) {
      close_socket(socket);
      return;
    }
    sockets_.push_back(socket);
    connections_.emplace_back([this, socket] {
      RawConnection connection(*this, socket);
      script_(connection);
      // Ends the connection for the client, while closing is left to the destructor, which still
      // has the socket in its list.
      shut_down(socket);
    });
  }
}

SilentListener::SilentListener() {
  // A backlog of 0 queues one connection; Linux then drops further SYNs.
  listener_ = listen_on_loopback(0, port_);
  if (listener_ == INVALID_LOOPBACK_SOCKET) return;
  // More connections than the queue holds, so that a later client gets no answer; the sockets are
  // kept open to hold their places.
  for (int i = 0; i < 4; ++i) {
    const LoopbackSocket socket = connect_without_waiting(port_);
    if (socket != INVALID_LOOPBACK_SOCKET) queued_.push_back(socket);
  }
}

SilentListener::~SilentListener() {
  for (const LoopbackSocket socket : queued_) close_socket(socket);
  if (listener_ != INVALID_LOOPBACK_SOCKET) close_socket(listener_);
}

std::string SilentListener::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace quellan::test
