// quellan-site serve SITE [--port N] [--bind ADDR]: a small static web server
// for a site, for trying a release on this machine (a studio serves its site
// with any static web server; docs/nginx-site.conf is one). It answers GET and
// HEAD with what a launcher reads below SITE (served_file.hpp), gives slow
// clients a deadline and holds a bounded number of connections
// (bounded_server.hpp), listens on 127.0.0.1 by default, prints the
// site URL to give the launcher (with the port the system chose when
// --port 0) on standard output, and stops cleanly on SIGINT or SIGTERM
// (on Windows Ctrl+C, Ctrl+Break or the console closing).
#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bounded_server.hpp"
#include "commands.hpp"
#include "options.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/site.hpp"
#include "patch/src/path_text.hpp"
#include "serve_system.hpp"
#include "served_file.hpp"
#include "tool_output.hpp"

namespace quellan::site {

namespace {

constexpr std::uint64_t DEFAULT_PORT = 8080;
constexpr std::string_view DEFAULT_BIND = "127.0.0.1";
constexpr std::size_t SEND_BLOCK_SIZE = 64 * 1024;

// How long a request (its line and headers) may take to arrive, however
// slowly its bytes come: a client trickling header lines is cut off then.
constexpr std::chrono::seconds REQUEST_TIME{10};
// Threads serving connections, and connections held at once, served or
// waiting for a thread; one more is closed as soon as it is accepted. A
// launcher opens a few at a time.
constexpr std::size_t SERVING_THREADS = 64;
constexpr std::size_t HELD_CONNECTIONS = 128;

constexpr std::array<OptionRule, 2> OPTIONS = {{{"--port", true}, {"--bind", true}}};

void answer(const std::filesystem::path& root, const httplib::Request& request,
            httplib::Response& response) {
  ServedFile served = open_served_file(root, request.path);
  if (served.status != ServedFile::Status::Found) {
    response.status = served.status == ServedFile::Status::BadPath ? 400 : 404;
    response.set_content(response.status == 400 ? "bad path\n" : "not found\n", "text/plain");
    return;
  }
  // Streamed from the file, so a large file never sits in memory whole.
  // The library asks for the content in order (a range request starts
  // further in): the reader keeps its place and skips forward.
  struct Sending {
    FileReader file;
    std::size_t offset = 0;
  };
  auto sending = std::make_shared<Sending>(Sending{std::move(*served.file)});
  response.set_content_provider(
      static_cast<std::size_t>(served.size), served.content_type,
      [sending](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (offset < sending->offset) return false;
        std::vector<std::uint8_t> block(std::min(length, SEND_BLOCK_SIZE));
        while (sending->offset < offset) {
          const std::size_t skip = std::min(block.size(), offset - sending->offset);
          const Result<std::size_t> skipped = sending->file.read(std::span(block.data(), skip));
          if (!skipped || *skipped == 0) return false;
          sending->offset += *skipped;
        }
        const Result<std::size_t> got = sending->file.read(block);
        // A file that shrank while being sent ends the connection.
        if (!got || *got == 0) return false;
        sending->offset += *got;
        return sink.write(reinterpret_cast<const char*>(block.data()), *got);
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
  const std::filesystem::path root = std::filesystem::canonical(path_from_utf8(site), code);
  if (code || !std::filesystem::is_directory(root, code)) {
    return report_failure(EngineError::message("site {} is not a directory", {site}));
  }

  StopRequests stop_requests;  // before the server starts any thread

  BoundedServer server({REQUEST_TIME, SERVING_THREADS, HELD_CONNECTIONS});
  server.set_socket_options(set_listen_options);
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
  clear_socket_error();
  const int bound = port == 0 ? server.bind_to_any_port(bind)
                              : (server.bind_to_port(bind, static_cast<int>(port))
                                     ? static_cast<int>(port)
                                     : -1);
  if (bound < 0) {
    const std::string reason = last_socket_error();
    return report_failure(EngineError::message("cannot listen on {} port {}{}",
                                               {bind, std::to_string(port), reason.empty() ? "" : ": " + reason}));
  }
  std::printf("%s\n", served_site(bind, bound).url().c_str());
  if (finish_output() != 0) return 1;

  std::atomic<bool> ended{false};
  std::thread listener([&] {
    server.listen_after_bind();
    ended = true;
  });
  const bool stopped = stop_requests.wait(ended);
  server.stop();
  listener.join();
  if (!stopped) return report_failure(EngineError::message("the server stopped on its own"));
  return 0;
}

}  // namespace quellan::site
