// HttpClient: the launcher's one HTTP client, on libcurl. It downloads a
// whole resource into memory with GET and is safe to use from many threads at
// once: every request takes an easy handle of its own from a small pool, and
// all handles share one connection pool, DNS cache and TLS session cache.
//
// Fixed behaviour: GET only, HTTP/2 over TLS when the server offers it (ALPN)
// and HTTP/1.1 otherwise, "Accept: */*", gzip accepted and
// decoded, libcurl's product token as User-Agent, at most 10 redirects, only
// http and https (also for redirects), TLS 1.2 or newer verified against the
// ca-certificates bundle compiled into the program (never the system store).
// A proxy is taken once, at construction, from the environment.
//
// The client drives libcurl; the rules it applies are plain functions beside
// it: the proxy choice (http_proxy), the request URL check (http_url_check),
// the limits and rate check of a transfer (http_transfer) and the text of a
// failure (http_failure_text). Besides this file, only http_url_parts (curl's
// URL parser) and http_handle_pool (the easy handles) call libcurl.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "install/http_limits.hpp"
#include "install/http_transience.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {


struct HttpClientOptions {
  // One more trusted root in PEM form, besides the compiled-in bundle. Only
  // tests use it: no environment variable or file can add a root.
  std::string extra_ca_pem;
  // Name resolution, TCP connect, proxy and TLS handshakes must finish within this.
  std::chrono::milliseconds connect_timeout{CONNECT_TIMEOUT};
  // A request fails when no byte arrives for this long, or when fewer than
  // MIN_TRANSFER_RATE bytes a second arrive over this long.
  std::chrono::milliseconds stall_timeout{STALL_TIMEOUT};
};

// Why a request failed, as the player reads it ("http status: 404",
// "connection failed", ...). `head_accepted` tells whether the final response
// head had been accepted when it failed: failures before it concern the
// request as a whole, failures after it only the reading of the body.
struct HttpFailure {
  bool head_accepted = false;
  std::string text;
  // Whether asking again may help, and how long the server asked us to wait
  // first (Retry-After in seconds), if it did.
  Transience transience = Transience::Permanent;
  std::optional<std::chrono::seconds> retry_after = {};
};

using HttpBody = std::vector<std::uint8_t>;

class HttpClient {
 public:
  // Reads the proxy settings from the environment and prepares the shared
  // caches. Never fails: a proxy variable that cannot be used makes every
  // request fail with "invalid proxy url" instead.
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GETs `url` and returns the whole body. A final status from 400 to 599 is a
  // failure; every other final status returns its body. Safe to call from
  // several threads at once.
  [[nodiscard]] std::variant<HttpBody, HttpFailure> get(const std::string& url) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quellan
