// quellan-site serve SITE [--port N] [--bind ADDR]: a small static web server
// for a site, for trying a release on this machine (a studio serves its site
// with any static web server; docs/nginx-site.conf is one). It answers GET and
// HEAD with the files below SITE, listens on 127.0.0.1 by default, prints the
// site URL to give the launcher (with the port the system chose when
// --port 0) on standard output, and stops cleanly on SIGINT or SIGTERM.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "options.hpp"
#include "patch/src/site.hpp"
#include "served_file.hpp"
#include "tool_output.hpp"

namespace quellan::site {

namespace {

constexpr std::uint64_t DEFAULT_PORT = 8080;
constexpr std::string_view DEFAULT_BIND = "127.0.0.1";
constexpr std::size_t SEND_BLOCK_SIZE = 64 * 1024;

constexpr std::array<OptionRule, 2> OPTIONS = {{{"--port", true}, {"--bind", true}}};

// Closes a served file when the response no longer needs it.
struct OpenFile {
  int fd;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd); }
};

void answer(const std::filesystem::path& root, const httplib::Request& request,
            httplib::Response& response) {
  const ServedFile served = open_served_file(root, request.path);
  if (served.status != ServedFile::Status::Found) {
    response.status = served.status == ServedFile::Status::BadPath ? 400 : 404;
    response.set_content(response.status == 400 ? "bad path\n" : "not found\n", "text/plain");
    return;
  }
  // Streamed from the file, so a large file never sits in memory whole.
  auto file = std::make_shared<OpenFile>(served.fd);
  response.set_content_provider(
      static_cast<std::size_t>(served.size), served.content_type,
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> block(std::min(length, SEND_BLOCK_SIZE));
        const ssize_t got = ::pread(file->fd, block.data(), block.size(), static_cast<off_t>(offset));
        // A file that shrank while being sent ends the connection.
        if (got <= 0) return false;
        return sink.write(block.data(), static_cast<std::size_t>(got));
      });
}

// The site a launcher is given for this address and port.
Site served_site(std::string_view bind, int port) {
  // An IPv6 address goes in brackets. Built by appending: GCC 12 warns
  // falsely (-Wrestrict) about nested string concatenations.
  const bool ipv6 = bind.find(':') != std::string_view::npos;
  std::string url = "http://";
  if (ipv6) url += '[';
  url += bind;
  if (ipv6) url += ']';
  url += ':';
  url += std::to_string(port);
  return Site::from_text(url);
}

// Blocks until SIGINT or SIGTERM arrives (true) or `ended` is set (false).
// The signals must be blocked in every thread, so that they wait here.
bool wait_for_stop_signal(const sigset_t& signals, const std::atomic<bool>& ended) {
  const timespec poll{0, 200'000'000};
  while (!ended.load()) {
    if (::sigtimedwait(&signals, nullptr, &poll) >= 0) return true;
  }
  return false;
}

}  // namespace

int run_serve(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_error(SERVE_COMMAND, render_error(options.error()));
  if (options->positionals().size() != 1) return usage_error(SERVE_COMMAND);
  std::uint64_t port = DEFAULT_PORT;
  if (const auto text = options->value("--port")) {
    const auto number = parse_whole_number(*text, 0, 65535);
    if (!number) return usage_error(SERVE_COMMAND, "--port must be a whole number from 0 to 65535");
    port = *number;
  }
  const std::string bind(options->value("--bind").value_or(DEFAULT_BIND));
  const std::string site(options->positionals().front());

  std::error_code code;
  const std::filesystem::path root = std::filesystem::canonical(site, code);
  if (code || !std::filesystem::is_directory(root, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {site}));
  }

  // Every thread the server starts inherits this mask, so the stop signals
  // reach only the sigtimedwait below, never a handler in the middle of a
  // request.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  // The library's default also sets SO_REUSEPORT, which lets a second server
  // share a port that is in use and take half its requests. SO_REUSEADDR
  // alone still allows a restart while old connections linger.
  server.set_socket_options([](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Every GET and HEAD is answered before the library's routing, which
  // would match each path against a std::regex for nothing.
  server.set_pre_routing_handler(
      [&root](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        answer(root, request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  const int bound = port == 0 ? server.bind_to_any_port(bind)
                              : (server.bind_to_port(bind, static_cast<int>(port))
                                     ? static_cast<int>(port)
                                     : -1);
  if (bound < 0) {
    return report_failure(EngineError::message("cannot listen on {} port {}",
                                               {bind, std::to_string(port)}));
  }
  std::printf("%s\n", served_site(bind, bound).url().c_str());
  if (finish_output() != 0) return 1;

  std::atomic<bool> ended{false};
  std::thread listener([&] {
    server.listen_after_bind();
    ended = true;
  });
  const bool stopped = wait_for_stop_signal(stop_signals, ended);
  server.stop();
  listener.join();
  if (!stopped) return report_failure(EngineError::message("the server stopped on its own"));
  return 0;
}

}  // namespace quellan::site
