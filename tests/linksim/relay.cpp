#include "relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <optional>
#include <string_view>
#include <thread>

#include "http_watch.hpp"

namespace linksim {
namespace {

constexpr std::size_t READ_SIZE = 65'536;

// fin: the sender shut its side; reset: it failed or reset; cut: we reset it.
enum class End { none, fin, reset, cut };

struct Piece {
  std::string bytes;
  Clock::time_point due;
  End end = End::none;
};

// The pieces of one direction of one connection that are on their way.
class Queue {
 public:
  explicit Queue(std::uint64_t cap) : cap_(cap) {}

  // Waits for room (a receiver that stops reading stops the sender); false
  // once the connection is torn down.
  bool push(Piece piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return aborted_ || bytes_ < cap_; });
    if (aborted_) {
      return false;
    }
    bytes_ += piece.bytes.size();
    pieces_.push_back(std::move(piece));
    changed_.notify_all();
    return true;
  }

  // The next piece once it has arrived; nullopt once torn down.
  std::optional<Piece> pop_due() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (aborted_) {
        return std::nullopt;
      }
      if (pieces_.empty()) {
        changed_.wait(lock);
      } else if (Clock::now() < pieces_.front().due) {
        changed_.wait_until(lock, pieces_.front().due);
      } else {
        break;
      }
    }
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    bytes_ -= piece.bytes.size();
    changed_.notify_all();
    return piece;
  }

  void abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    changed_.notify_all();
  }

 private:
  const std::uint64_t cap_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  std::uint64_t bytes_ = 0;
  bool aborted_ = false;
};

void set_no_delay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connect_to(const std::string& host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  set_no_delay(fd);
  return fd;
}

// Closes with a RST rather than a FIN.
void close_abortively(int fd) {
  const linger now{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  close(fd);
}

class Connection {
 public:
  Connection(Path& path, int client_fd, int server_fd)
      : path_(path), client_(client_fd), server_(server_fd), up_(path.queue_cap), down_(path.queue_cap) {}

  void run() {
    std::thread read_up([this] { read_requests(); });
    std::thread write_up([this] { write(up_, server_, path_.totals.to_server); });
    std::thread write_down([this] { write(down_, client_, path_.totals.to_clients); });
    read_responses();
    read_up.join();
    write_up.join();
    write_down.join();
    if (aborted_) {
      close_abortively(client_);
      close_abortively(server_);
    } else {
      close(client_);
      close(server_);
    }
  }

 private:
  // Client to server, counting requests: every reset_every-th request of
  // all connections has its response cut.
  void read_requests() {
    RequestCounter counter;
    std::uint64_t ordinal = 0;  // of the last request on this connection
    for (;;) {
      Piece piece = receive(client_, path_.up);
      for (std::uint64_t n = counter.feed(piece.bytes); n > 0; --n) {
        ++ordinal;
        const std::uint64_t overall = ++path_.totals.requests;
        if (path_.reset_every > 0 && overall % path_.reset_every == 0) {
          cut_ordinal_ = ordinal;
        }
      }
      const End end = piece.end;
      if (!up_.push(std::move(piece)) || end != End::none) {
        return;
      }
    }
  }

  // Server to client; the response to cut ends in a reset halfway through
  // its body, and nothing after it is read.
  void read_responses() {
    ResponseCutter cutter;
    for (;;) {
      Piece piece = receive(server_, path_.down);
      cutter.cut_response(cut_ordinal_);
      if (const std::optional<std::size_t> keep = cutter.feed(piece.bytes)) {
        piece.bytes.resize(*keep);
        piece.end = End::cut;
      }
      const End end = piece.end;
      if (!down_.push(std::move(piece)) || end != End::none) {
        return;
      }
    }
  }

  // The next bytes from fd, stamped with when they reach the other side;
  // an empty piece with its End when fd ended.
  Piece receive(int fd, Link& link) {
    Piece piece;
    piece.bytes.resize(READ_SIZE);
    ssize_t n = 0;
    do {
      n = recv(fd, piece.bytes.data(), piece.bytes.size(), 0);
    } while (n < 0 && errno == EINTR);
    piece.bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n <= 0) {
      piece.end = n == 0 && !aborted_ ? End::fin : End::reset;
    }
    piece.due = link.send(piece.bytes.size());
    return piece;
  }

  void write(Queue& queue, int fd, std::atomic<std::uint64_t>& written) {
    while (std::optional<Piece> piece = queue.pop_due()) {
      if (!send_all(fd, piece->bytes, written)) {
        abort();
        return;
      }
      if (piece->end == End::fin) {
        shutdown(fd, SHUT_WR);
        return;
      }
      if (piece->end == End::cut) {
        ++path_.totals.resets;
      }
      if (piece->end != End::none) {
        abort();
        return;
      }
    }
  }

  bool send_all(int fd, std::string_view bytes, std::atomic<std::uint64_t>& written) {
    while (!bytes.empty()) {
      if (aborted_) {
        return false;
      }
      const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::uint64_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, 50);  // wakes now and then to notice a reset
      } else if (!(n < 0 && errno == EINTR)) {
        return false;
      }
    }
    return true;
  }

  // Tears the connection down: readers wake, writers stop, and run() closes
  // both sockets with a RST.
  void abort() {
    if (aborted_.exchange(true)) {
      return;
    }
    shutdown(client_, SHUT_RD);
    shutdown(server_, SHUT_RD);
    up_.abort();
    down_.abort();
  }

  Path& path_;
  const int client_;
  const int server_;
  Queue up_;
  Queue down_;
  std::atomic<bool> aborted_{false};
  std::atomic<std::uint64_t> cut_ordinal_{0};  // the request whose response is cut
};

}  // namespace

void relay_connection(Path& path, int client_fd) {
  ++path.totals.connections;
  set_no_delay(client_fd);
  // The loopback finished the TCP handshake at once; holding the connection
  // for a round trip before anything crosses stands in for it.
  std::this_thread::sleep_for(path.round_trip);
  const int server_fd = connect_to(path.server_host, path.server_port);
  if (server_fd < 0) {
    close_abortively(client_fd);
    return;
  }
  Connection(path, client_fd, server_fd).run();
}

}  // namespace linksim
