#include "test_http_server.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quellan::test {
namespace {

constexpr const char* OCTET_STREAM = "application/octet-stream";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// httplib adds the peer's and its own address to a request's headers.
bool is_bookkeeping_header(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {
  start();
}

void TestHttpServer::start() {
  // Enough workers for every connection a test keeps open at once, and
  // connections kept alive for as many requests as the client sends.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  server_->set_keep_alive_max_count(100'000);
  server_->set_tcp_nodelay(true);  // no Nagle delay between head and body writes
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    record(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    route(request, response);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestHttpServer::~TestHttpServer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  server_->stop();
  if (listener_.joinable()) listener_.join();
}

std::string TestHttpServer::url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestHttpServer::serve_directory(std::filesystem::path root) {
  const std::lock_guard lock(mutex_);
  root_ = std::move(root);
}

void TestHttpServer::put(std::string path, std::string body) {
  const std::lock_guard lock(mutex_);
  files_[std::move(path)] = std::move(body);
}

void TestHttpServer::answer(std::string path, Handler handler) {
  const std::lock_guard lock(mutex_);
  answers_[std::move(path)] = std::move(handler);
}

void TestHttpServer::answer_first(const std::string& path, int times) {
  const std::lock_guard lock(mutex_);
  auto special = answers_.at(path);
  auto answered = std::make_shared<int>(0);
  answers_[path] = [this, path, times, special, answered](const httplib::Request& request,
                                                          httplib::Response& response) {
    std::optional<std::string> body;
    {
      const std::lock_guard guard(mutex_);
      if ((*answered)++ >= times) {
        if (auto file = files_.find(path); file != files_.end()) body = file->second;
      }
    }
    if (body) {
      response.set_content(*body, OCTET_STREAM);
    } else {
      special(request, response);
    }
  };
}

void TestHttpServer::remove_answer(const std::string& path) {
  const std::lock_guard lock(mutex_);
  answers_.erase(path);
}

void TestHttpServer::answer_status(std::string path, int status, std::string body) {
  answer(std::move(path), [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "text/plain");
  });
}

void TestHttpServer::answer_redirect(std::string path, std::string location, int status) {
  answer(std::move(path),
         [status, location](const httplib::Request&, httplib::Response& response) {
           response.set_redirect(location, status);
         });
}

void TestHttpServer::answer_redirect_chain(std::string path, int hops, std::string location) {
  std::string from = path;
  for (int hop = 1; hop <= hops; ++hop) {
    const std::string to = hop == hops ? location : url(path + "~hop" + std::to_string(hop));
    answer_redirect(from, to);
    from = path + "~hop" + std::to_string(hop);
  }
}

void TestHttpServer::answer_dropped(std::string path, std::string body, std::size_t sent) {
  answer(std::move(path), [body, sent](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        body.size(), OCTET_STREAM, [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset >= sent) return false;  // httplib closes the connection
          return sink.write(body.data() + offset, sent - offset);
        });
  });
}

void TestHttpServer::answer_stalled_head(std::string path) {
  answer(std::move(path), [this](const httplib::Request&, httplib::Response& response) {
    hold(std::chrono::minutes(10));
    response.status = 503;
  });
}

void TestHttpServer::answer_stalled_body(std::string path, std::string body, std::size_t sent) {
  answer(std::move(path), [this, body, sent](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        body.size(), OCTET_STREAM,
        [this, body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < sent) return sink.write(body.data() + offset, sent - offset);
          hold(std::chrono::minutes(10));
          return false;
        });
  });
}

void TestHttpServer::answer_trickle(std::string path, std::string body, std::size_t piece,
                                    std::chrono::milliseconds interval) {
  answer(std::move(path),
         [this, body, piece, interval](const httplib::Request&, httplib::Response& response) {
           response.set_content_provider(
               body.size(), OCTET_STREAM,
               [this, body, piece, interval](std::size_t offset, std::size_t length,
                                             httplib::DataSink& sink) {
                 if (!hold(interval)) return false;
                 return sink.write(body.data() + offset, std::min(piece, length));
               });
         });
}

bool TestHttpServer::hold(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  return !stop_signal_.wait_for(lock, duration, [this] { return stopping_; });
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TestHttpServer::connection_count() const {
  const std::lock_guard lock(mutex_);
  std::vector<int> ports;
  for (const auto& request : requests_) ports.push_back(request.remote_port);
  std::sort(ports.begin(), ports.end());
  return static_cast<std::size_t>(std::distance(ports.begin(), std::unique(ports.begin(), ports.end())));
}

void TestHttpServer::record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  recorded.version = request.version;
  recorded.remote_port = request.remote_port;
  for (const auto& [name, value] : request.headers) {
    if (!is_bookkeeping_header(name)) recorded.headers.emplace_back(name, value);
  }
  const std::lock_guard lock(mutex_);
  requests_.push_back(std::move(recorded));
}

void TestHttpServer::route(const httplib::Request& request, httplib::Response& response) {
  Handler handler;
  std::optional<std::string> body;
  std::optional<std::filesystem::path> root;
  {
    const std::lock_guard lock(mutex_);
    if (auto found = answers_.find(request.path); found != answers_.end()) {
      handler = found->second;
    } else if (auto file = files_.find(request.path); file != files_.end()) {
      body = file->second;
    }
    root = root_;
  }
  if (handler) {
    handler(request, response);
    return;
  }
  if (!body && root && request.path.starts_with("/") && request.path.find("..") == std::string::npos) {
    body = read_file(*root / request.path.substr(1));
  }
  if (!body) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  response.set_content(*body, OCTET_STREAM);
}

}  // namespace quellan::test

#if defined(__SANITIZE_THREAD__)
// libcpp-httplib is not built with ThreadSanitizer: it cannot see the
// synchronisation inside the library (its function-local statics, for one),
// and reports the library's own memcpy/memcmp as races. Our code is checked
// in full; only accesses made from inside that library are ignored.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
#endif
