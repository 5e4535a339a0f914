// TestHttpServer: an HTTP (or HTTPS) server on 127.0.0.1 with an ephemeral
// port, run inside a test. It serves files from a directory or from memory,
// can answer chosen paths badly on purpose (a status, redirects, gzip, a
// connection dropped mid-body, a stall, a slow trickle), and records every
// request it receives.
//
// Stopping it (its destructor) wakes every handler that is holding a
// request, so a test never waits for a stalled answer to time out.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quellan::test {

class TestCertificates;

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string version;  // "HTTP/1.1"
  // The request's own headers, as sent (the server's bookkeeping removed).
  std::vector<std::pair<std::string, std::string>> headers;
  int remote_port = 0;

  // The first value of a header (names compared ignoring case), or nothing.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

class TestHttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Plain HTTP.
  TestHttpServer();
  // HTTPS (POSIX only) with the server certificate of `certificates` (for
  // 127.0.0.1 and localhost).
  explicit TestHttpServer(const TestCertificates& certificates);
  // HTTPS with any certificate and its key, such as one a client must refuse.
  TestHttpServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https for the TLS server), then `path`.
  [[nodiscard]] std::string url(std::string_view path = "") const;

  // Content, answered with 200 and "application/octet-stream". A path put in
  // memory wins over a file of the same name below the directory.
  void serve_directory(std::filesystem::path root);
  void put(std::string path, std::string body);

  // Special answers for one path; they win over content.
  void answer(std::string path, Handler handler);
  // Keeps the special answer of `path` (set before) for its first `times`
  // requests only; later ones get its content. For failures that pass.
  void answer_first(const std::string& path, int times);
  // Drops the special answer of `path`: its content is served again.
  void remove_answer(const std::string& path);
  void answer_status(std::string path, int status, std::string body = {});
  void answer_redirect(std::string path, std::string location, int status = 302);
  // `hops` redirects in a row, from `path` through made-up paths to `location`.
  void answer_redirect_chain(std::string path, int hops, std::string location);
  // The body gzip-compressed, with "Content-Encoding: gzip" (POSIX only).
  void answer_gzip(std::string path, std::string_view body);
  // Announces the whole body's length, sends the first `sent` bytes and closes
  // the connection.
  void answer_dropped(std::string path, std::string body, std::size_t sent);
  // Reads the request and never answers.
  void answer_stalled_head(std::string path);
  // Announces the whole body, sends the first `sent` bytes, then nothing more.
  void answer_stalled_body(std::string path, std::string body, std::size_t sent);
  // Sends the body `piece` bytes at a time, waiting `interval` before each piece.
  void answer_trickle(std::string path, std::string body, std::size_t piece,
                      std::chrono::milliseconds interval);

  // Waits up to `duration`; returns false early when the server is stopping.
  // For handlers that hold a request.
  bool hold(std::chrono::milliseconds duration) const;

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // How many client connections have sent a request.
  [[nodiscard]] std::size_t connection_count() const;

 private:
  void start();
  void route(const httplib::Request& request, httplib::Response& response);
  void record(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread listener_;

  mutable std::mutex mutex_;
  std::map<std::string, Handler> answers_;
  std::map<std::string, std::string> files_;
  std::optional<std::filesystem::path> root_;
  std::vector<RecordedRequest> requests_;

  mutable std::condition_variable stop_signal_;
  bool stopping_ = false;
};

// The gzip (RFC 1952) form of `bytes` (POSIX only).
[[nodiscard]] std::string gzip_compress(std::string_view bytes);

}  // namespace quellan::test
