// BoundedServer against clients on raw sockets: one that trickles its
// headers, and more connections than it holds.
#include "bounded_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quellan::site {
namespace {

using namespace std::chrono_literals;

// Far beyond anything the server should need: a check that waits this long
// has failed.
constexpr auto GENEROUS = 20s;

// A BoundedServer on a free port of 127.0.0.1 that answers every GET with
// "hello", listening until it is destroyed.
class RunningServer {
 public:
  explicit RunningServer(ConnectionLimits limits) : server_(limits) {
    server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("hello", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing before the listening has begun.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~RunningServer() {
    server_.stop();
    listener_.join();
  }

  [[nodiscard]] int port() const { return port_; }

 private:
  BoundedServer server_;
  int port_ = -1;
  std::thread listener_;
};

// A client connection on a raw socket.
class Connection {
 public:
  explicit Connection(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(socket_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }

  // False once the server has closed the connection.
  bool send(std::string_view text) {
    return ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // What arrives within `limit`, until the server closes the connection:
  // `closed` tells whether it did.
  struct Received {
    std::string bytes;
    bool closed = false;
  };
  Received receive(std::chrono::milliseconds limit) {
    Received received;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd entry{socket_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return received;
      char buffer[4096];
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        received.closed = true;
        return received;
      }
      received.bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int socket_;
  bool connected_ = false;
};

constexpr std::string_view WHOLE_REQUEST = "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";

// The answer to a whole request sent on a new connection.
std::string answer_to_a_request(int port) {
  Connection client(port);
  EXPECT_TRUE(client.connected());
  EXPECT_TRUE(client.send(WHOLE_REQUEST));
  return client.receive(GENEROUS).bytes;
}

TEST(BoundedServerTest, ARequestStillArrivingAtItsDeadlineGetsNoAnswerAndIsClosed) {
  RunningServer server({300ms, 2, 4});
  Connection slow(server.port());
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\n"));
  // A header line every 100 ms: each comes well within the library's own
  // read timeout, so only the request's deadline ends it.
  Connection::Received received;
  const auto give_up = std::chrono::steady_clock::now() + GENEROUS;
  while (!received.closed && std::chrono::steady_clock::now() < give_up) {
    slow.send("X-Slow: 1\r\n");
    const Connection::Received more = slow.receive(100ms);
    received.bytes += more.bytes;
    received.closed = more.closed;
  }
  EXPECT_TRUE(received.closed);
  EXPECT_EQ(received.bytes, "");
  // The thread it held serves others again.
  EXPECT_TRUE(answer_to_a_request(server.port()).ends_with("hello"));
}

TEST(BoundedServerTest, AConnectionBeyondTheHeldNumberIsClosedAtOnce) {
  // Outlives the server: still held when it stops.
  std::unique_ptr<Connection> held_at_stop;
  // Deadlines far off: only the number held closes the third connection.
  RunningServer server({60s, 1, 2});
  auto idle = std::make_unique<Connection>(server.port());  // held by the one thread
  Connection waiting(server.port());                        // held, waiting for the thread
  ASSERT_TRUE(idle->connected());
  ASSERT_TRUE(waiting.connected());
  ASSERT_TRUE(waiting.send(WHOLE_REQUEST));

  Connection excess(server.port());
  const Connection::Received refused = excess.receive(GENEROUS);
  EXPECT_TRUE(refused.closed);
  EXPECT_EQ(refused.bytes, "");

  // Once the thread is free it answers the waiting connection, and the
  // connections it let go count no more.
  idle.reset();
  EXPECT_TRUE(waiting.receive(GENEROUS).bytes.ends_with("hello"));
  EXPECT_TRUE(answer_to_a_request(server.port()).ends_with("hello"));
  // A connection still held when the server stops is closed then, rather
  // than waited for until its deadline.
  held_at_stop = std::make_unique<Connection>(server.port());
  ASSERT_TRUE(held_at_stop->connected());
}

}  // namespace
}  // namespace quellan::site
