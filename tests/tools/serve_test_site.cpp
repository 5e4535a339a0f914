// serve_test_site: serves a site folder over plain HTTP on 127.0.0.1, on a
// port the system picks, for script tests and screenshots. A test program,
// never installed.
//   serve_test_site ROOT [DELAY_MS]
// Prints the port on the first line of standard output once it accepts
// connections, logs "METHOD PATH STATUS" per request on standard error, and
// serves until it is killed. A file missing below ROOT is answered 404, so an
// empty ROOT is a site whose manifest is missing. DELAY_MS holds every answer
// that long first: a slow site, on which progress can be watched.
#include <httplib.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: serve_test_site ROOT [DELAY_MS]\n");
    return 2;
  }
  unsigned delay_ms = 0;
  if (argc == 3) {
    const std::string_view text = argv[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delay_ms);
    if (error != std::errc() || end != text.data() + text.size()) {
      std::fprintf(stderr, "serve_test_site: DELAY_MS must be a whole number of milliseconds\n");
      return 2;
    }
  }
  // A client that hangs up mid-answer must not end the server.
  std::signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  if (!server.set_mount_point("/", argv[1])) {
    std::fprintf(stderr, "serve_test_site: %s is not a folder\n", argv[1]);
    return 1;
  }
  if (delay_ms > 0) {
    server.set_pre_routing_handler([delay_ms](const httplib::Request&, httplib::Response&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "serve_test_site: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("%d\n", port);  // the socket listens already: clients may connect
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
