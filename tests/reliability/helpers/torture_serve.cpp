// serve: a static site on 127.0.0.1 that logs every request and can slow
// chunk answers down, so that a run lasts long enough to be killed at chosen
// moments.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "torture_commands.hpp"

namespace quellan::torture {

int run_serve(Args args) {
  unsigned delay_ms = 0;
  if (args.size() != 4) return 2;
  const auto [end, ec] = std::from_chars(args[3].data(), args[3].data() + args[3].size(), delay_ms);
  if (ec != std::errc() || end != args[3].data() + args[3].size()) return 2;
  const std::filesystem::path root(args[0]);
  const std::string log_path(args[2]);

  // SIGTERM and SIGINT stop the server, taken by one thread with sigwait:
  // blocked here, before any thread starts, so every thread inherits that.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  std::mutex log_lock;
  server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    {
      const std::lock_guard lock(log_lock);
      std::ofstream(log_path, std::ios::app) << request.path << '\n';
    }
    if (request.path.find("..") != std::string::npos) {
      response.status = 404;
      return;
    }
    std::ifstream in(root / request.path.substr(1), std::ios::binary);
    if (!in) {
      response.status = 404;
      return;
    }
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (request.path.starts_with("/download/chunks/")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    response.set_content(body, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fputs("cannot listen on 127.0.0.1\n", stderr);
    return 1;
  }
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.stop();
  });
  std::thread announce([&] {
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string port_file(args[1]);
    std::ofstream(port_file + ".tmp") << port << '\n';
    std::filesystem::rename(port_file + ".tmp", port_file);
  });
  server.listen_after_bind();
  announce.join();
  stopper.join();
  return 0;
}

}  // namespace quellan::torture
