// quellan-linksim: a TCP relay that makes a loopback look like a player's
// line, for tests and benchmarks. Each direction is a Link (link.hpp): a
// bottleneck of the given rate shared by all connections, then half the
// round trip of delay; a new connection waits one round trip before its
// first bytes cross, as its TCP handshake would. With --reset-every N the
// response to every Nth request (counted over all connections, plain HTTP
// only) is reset halfway through its body.
//
// Usage: quellan-linksim --listen HOST:PORT --forward HOST:PORT
//          [--rtt-ms N] [--rate-mbit N] [--reset-every N]
// HOST is a numeric IPv4 address; --listen port 0 takes a free port. Prints
// "listening on HOST:PORT" once it accepts connections; on SIGTERM or SIGINT
// prints one line of totals and ends:
//   "bytes to clients N, to server N, connections N, requests N, resets N"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "relay.hpp"

namespace {

struct Options {
  std::string listen_host;
  std::uint16_t listen_port = 0;
  std::string forward_host;
  std::uint16_t forward_port = 0;
  std::uint64_t rtt_ms = 0;
  std::uint64_t rate_mbit = 0;
  std::uint64_t reset_every = 0;
};

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr,
               "quellan-linksim: %s\nusage: quellan-linksim --listen HOST:PORT --forward HOST:PORT "
               "[--rtt-ms N] [--rate-mbit N] [--reset-every N]\n",
               problem.c_str());
  std::exit(2);
}

std::uint64_t number(std::string_view text, std::string_view option) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    usage(std::string(option) + " needs a number, not \"" + std::string(text) + "\"");
  }
  return value;
}

void host_port(std::string_view text, std::string_view option, std::string& host, std::uint16_t& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    usage(std::string(option) + " needs HOST:PORT");
  }
  host = std::string(text.substr(0, colon));
  const std::uint64_t value = number(text.substr(colon + 1), option);
  if (value > 65'535) {
    usage(std::string(option) + ": no such port");
  }
  port = static_cast<std::uint16_t>(value);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) {
      usage("missing value after " + std::string(option));
    }
    const std::string_view value = argv[++i];
    if (option == "--listen") {
      host_port(value, option, options.listen_host, options.listen_port);
    } else if (option == "--forward") {
      host_port(value, option, options.forward_host, options.forward_port);
    } else if (option == "--rtt-ms") {
      options.rtt_ms = number(value, option);
    } else if (option == "--rate-mbit") {
      options.rate_mbit = number(value, option);
    } else if (option == "--reset-every") {
      options.reset_every = number(value, option);
    } else {
      usage("unknown option " + std::string(option));
    }
  }
  if (options.listen_host.empty() || options.forward_host.empty()) {
    usage("--listen and --forward are needed");
  }
  return options;
}

int listen_on(const std::string& host, std::uint16_t port, std::uint16_t& bound_port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    usage("not a numeric IPv4 address: " + host);
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 128) != 0) {
    std::perror("quellan-linksim: listen");
    std::exit(1);
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  bound_port = ntohs(address.sin_port);
  return fd;
}

// Waits for SIGTERM or SIGINT, prints the totals and ends the process: the
// relays may be in the middle of anything, so nothing is unwound.
void print_totals_on_signal(const sigset_t& signals, const linksim::Totals& totals) {
  int signal_number = 0;
  sigwait(&signals, &signal_number);
  std::printf("bytes to clients %llu, to server %llu, connections %llu, requests %llu, resets %llu\n",
              static_cast<unsigned long long>(totals.to_clients.load()),
              static_cast<unsigned long long>(totals.to_server.load()),
              static_cast<unsigned long long>(totals.connections.load()),
              static_cast<unsigned long long>(totals.requests.load()),
              static_cast<unsigned long long>(totals.resets.load()));
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  // Blocked in every thread, so that only the waiting one takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  using namespace std::chrono;
  const auto round_trip = duration_cast<linksim::Clock::duration>(milliseconds(options.rtt_ms));
  const auto one_way = round_trip / 2;
  // A router queue of one round trip's worth of bytes (at least 5 ms), and
  // per connection and direction room for twice the bandwidth-delay product
  // (at least 4 MiB): a connection is never short of window.
  const auto backlog = std::max<linksim::Clock::duration>(round_trip, milliseconds(5));
  const std::uint64_t bits = options.rate_mbit * 1'000'000;
  const std::uint64_t bdp = bits / 8 * options.rtt_ms / 1000;
  const std::unique_ptr<linksim::Path> path(new linksim::Path{
      linksim::Link(bits, one_way, backlog), linksim::Link(bits, one_way, backlog), round_trip,
      options.reset_every, std::max<std::uint64_t>(2 * bdp, 4 << 20), options.forward_host,
      options.forward_port, {}});

  std::uint16_t port = 0;
  const int listener = listen_on(options.listen_host, options.listen_port, port);
  std::thread([&signals, &path] { print_totals_on_signal(signals, path->totals); }).detach();
  std::printf("listening on %s:%u\n", options.listen_host.c_str(), static_cast<unsigned>(port));
  std::fflush(stdout);

  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    std::thread([&path, client] { linksim::relay_connection(*path, client); }).detach();
  }
}
