// The fetch cases' servers and their check: a table of FetchCaseOf rows, each
// fetched once against servers on 127.0.0.1 and its outcome checked as the
// player reads it (render_error).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "install/fetcher.hpp"
#include "raw_http_server.hpp"
#include "test_http_server.hpp"
#include "unused_port.hpp"

namespace quellan::fetch_cases {

using namespace std::chrono_literals;
using test::RawConnection;
using test::RawHttpServer;
using test::TestHttpServer;
using test::unused_port;

inline constexpr std::size_t BODY_LIMIT = 10'485'760;
inline constexpr std::size_t HEAD_LIMIT = 65'536;
inline constexpr const char* FILE_PATH = "/download/file.bin";
inline constexpr const char* FILE_LOCATION = "file.bin";

inline std::string bytes_from_seed(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A response head of exactly `size` bytes announcing a two-byte body "ok".
inline std::string head_of_size(std::size_t size) {
  const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n";
  const std::string filler_name = "X-Fill: ";
  const std::size_t filler = size - start.size() - filler_name.size() - 2 - 2;
  return start + filler_name + std::string(filler, 'f') + "\r\n\r\n";
}

// Servers a case may use, each started on first use and stopped with the case.
class Servers {
 public:
  TestHttpServer& http() {
    if (!http_) http_ = std::make_unique<TestHttpServer>();
    return *http_;
  }
  TestHttpServer& other_host() {
    if (!other_) other_ = std::make_unique<TestHttpServer>();
    return *other_;
  }
  RawHttpServer& raw(RawHttpServer::Script script) {
    raw_ = std::make_unique<RawHttpServer>(std::move(script));
    return *raw_;
  }
  test::SilentListener& silent() {
    if (!silent_) silent_ = std::make_unique<test::SilentListener>();
    return *silent_;
  }

 private:
  std::unique_ptr<TestHttpServer> http_;
  std::unique_ptr<TestHttpServer> other_;
  std::unique_ptr<RawHttpServer> raw_;
  std::unique_ptr<test::SilentListener> silent_;
};

// What a case sets up: the site to fetch "file.bin" from, the client's
// options, and the body the fetch must return when it succeeds.
struct FetchSite {
  std::string site_url;
  HttpClientOptions options = {};
  std::string body = {};
};

// `S`: the Servers a case's table can use.
template <class S>
struct FetchCaseOf {
  const char* name;
  std::function<FetchSite(S&)> arrange;
  // The rendered error, "{}" standing for the full URL requested;
  // empty when the fetch must succeed with FetchSite::body.
  std::string error = {};
  // The error only has to start with `error`: the rest is the client's own
  // detail text.
  bool detail_follows = false;
};

// Long enough that a loaded machine under ThreadSanitizer still gets the
// response head in time, short enough to keep the suite quick.
inline HttpClientOptions short_stall() {
  HttpClientOptions options;
  options.stall_timeout = 2000ms;
  return options;
}

inline FetchSite serve(Servers& servers, std::string body) {
  servers.http().put(FILE_PATH, body);
  return {servers.http().url(), {}, std::move(body)};
}

inline FetchSite answered(Servers& servers, HttpClientOptions options = {}) {
  return {servers.http().url(), std::move(options)};
}

// A raw server whose every connection gets `response` after the request head.
inline FetchSite raw_response(Servers& servers, std::string response, std::string body = {}) {
  auto& raw = servers.raw([response](RawConnection& connection) {
    if (!connection.read_request_head().empty()) connection.send(response);
  });
  return {raw.url(), {}, std::move(body)};
}

template <class S>
void PrintTo(const FetchCaseOf<S>& row, std::ostream* out) {
  *out << row.name;
}

// Retries as a run makes them, without the waits between tries.
inline RetryPolicy unwaited_retries() {
  RetryPolicy policy;
  policy.sleep = [](std::chrono::milliseconds) {};
  return policy;
}

// Arranges `row` on fresh servers, fetches "file.bin" and checks the outcome
// (after the retries a run would make).
template <class S>
void check_fetch(const FetchCaseOf<S>& row) {
  S servers;
  const FetchSite setup = row.arrange(servers);
  Fetcher fetcher(quellan::Site::from_text(setup.site_url), setup.options, unwaited_retries());
  auto result = fetcher.fetch(FILE_LOCATION);

  if (row.error.empty()) {
    ASSERT_TRUE(result.ok()) << render_error(result.error());
    EXPECT_EQ(result->size(), setup.body.size());
    EXPECT_TRUE(as_text(*result) == setup.body) << "the body differs";
    return;
  }
  ASSERT_FALSE(result.ok()) << "returned " << result->size() << " bytes";
  std::string site = setup.site_url;
  while (!site.empty() && site.back() == '/') site.pop_back();
  const std::string expected =
      fill_template(row.error, {site + "/download/" + FILE_LOCATION});
  const std::string line = render_error(result.error());
  if (row.detail_follows) {
    EXPECT_TRUE(line.starts_with(expected) && line.size() > expected.size())
        << line << "\ndoes not start with\n" << expected;
  } else {
    EXPECT_EQ(line, expected);
  }
}

}  // namespace quellan::fetch_cases
