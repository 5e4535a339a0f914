// RawHttpServer: a bare TCP server on 127.0.0.1 with an ephemeral port, for
// answers no HTTP library will send: a response head that never ends, a head
// of an exact size, a proxy's answer. Each accepted connection runs `script`
// on a thread of its own.
//
// Stopping it (its destructor) wakes scripts that hold and shuts every
// connection down, so a test never waits for a client to give up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback_socket.hpp"

namespace quellan::test {

class RawHttpServer;

// One accepted connection, as a script sees it.
class RawConnection {
 public:
  RawConnection(RawHttpServer& server, LoopbackSocket socket) : server_(server), socket_(socket) {}

  // Reads up to and including the blank line that ends a request head, and
  // records it with the server. Empty when the peer closed first.
  std::string read_request_head();
  // False once the peer is gone.
  bool send(std::string_view bytes);
  // Waits up to `duration`; false early when the server is stopping.
  bool hold(std::chrono::milliseconds duration);

 private:
  RawHttpServer& server_;
  LoopbackSocket socket_;
  std::string pending_;  // bytes read past the last head
};

class RawHttpServer {
 public:
  using Script = std::function<void(RawConnection&)>;

  explicit RawHttpServer(Script script);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT", then `path`.
  [[nodiscard]] std::string url(std::string_view path = "") const;

  // Every request head read by a script, in order.
  [[nodiscard]] std::vector<std::string> request_heads() const;
  [[nodiscard]] std::size_t connection_count() const;

 private:
  friend class RawConnection;
  void accept_loop();

  Script script_;
  LoopbackSocket listener_ = INVALID_LOOPBACK_SOCKET;
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::vector<LoopbackSocket> sockets_;
  std::vector<std::thread> connections_;
  std::vector<std::string> heads_;
};

// A port on 127.0.0.1 that listens but whose accept queue is already full,
// so a new connection is never completed: the client's connect time-out
// fires.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // "http://127.0.0.1:PORT"
  [[nodiscard]] std::string url() const;

 private:
  LoopbackSocket listener_ = INVALID_LOOPBACK_SOCKET;
  int port_ = 0;
  std::vector<LoopbackSocket> queued_;
};

}  // namespace quellan::test
