// What the environment may and may not change about the Fetcher's client: it
// chooses the proxy (in a fixed order of variables, with NO_PROXY), and it
// can never add a trusted root (fetcher_environment_posix_test: HTTPS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "install/fetcher.hpp"
#include "raw_http_server.hpp"
#include "scoped_environment.hpp"
#include "test_http_server.hpp"

namespace quellan {
namespace {

using test::RawConnection;
using test::RawHttpServer;
using test::ScopedEnvironment;
using test::TestHttpServer;

// Replaces each occurrence of `token`. The search resumes behind the inserted value, so a value
// that itself holds the token is not expanded again. `token` must not be empty: an empty one is
// found at every position and the loop would never end.
std::string replace_all(std::string text, const std::string& token, const std::string& value) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

// Which server must have answered. Direct: the origin did and the proxy saw no request. ViaProxy:
// the proxy answered by itself and the origin saw none. Fails: there is no body, and the origin
// saw none either.
enum class Route { Direct, ViaProxy, Fails };

struct ProxyCase {
  const char* name;
  // Variables to set; "{proxy}" stands for the proxy's URL, "{port}" for its port.
  std::vector<std::pair<std::string, std::string>> variables;
  Route route;
  const char* error = "";  // for Route::Fails; "{}" stands for the full URL
  // Sends the fetch to an https URL, for which curl must first ask the proxy for a tunnel with
  // CONNECT. No HTTPS server has to listen, as the proxy refuses the tunnel.
  bool https_site = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ProxyCase& row, std::ostream* out) { *out << row.name; }

const ProxyCase PROXY_CASES[] = {
    {"NoVariableGoesDirect", {}, Route::Direct},
    {"AllProxy", {{"ALL_PROXY", "{proxy}"}}, Route::ViaProxy},
    {"AllProxyLowerCase", {{"all_proxy", "{proxy}"}}, Route::ViaProxy},
    // curl on its own would use an https proxy only for https URLs.
    {"HttpsProxyServesHttpToo", {{"https_proxy", "{proxy}"}}, Route::ViaProxy},
    {"HttpProxy", {{"HTTP_PROXY", "{proxy}"}}, Route::ViaProxy},
    {"HttpProxyLowerCase", {{"http_proxy", "{proxy}"}}, Route::ViaProxy},
    {"ProxyWithoutScheme", {{"HTTP_PROXY", "127.0.0.1:{port}"}}, Route::ViaProxy},
    {"UpperCaseComesFirst", {{"ALL_PROXY", "{proxy}"}, {"all_proxy", "ftp://127.0.0.1:21"}}, Route::ViaProxy},
    {"HttpsProxyComesBeforeHttpProxy",
     {{"HTTPS_PROXY", "{proxy}"}, {"HTTP_PROXY", "ftp://127.0.0.1:21"}},
     Route::ViaProxy},
    {"EmptyVariableCountsAsUnset", {{"ALL_PROXY", ""}, {"HTTP_PROXY", "{proxy}"}}, Route::ViaProxy},
    {"FirstSetVariableWinsEvenWhenUnusable",
     {{"ALL_PROXY", "ftp://127.0.0.1:21"}, {"HTTP_PROXY", "{proxy}"}},
     Route::Fails,
     "fetching {}: invalid proxy url"},
    {"ProxyWithoutHost", {{"HTTPS_PROXY", "http://"}}, Route::Fails, "fetching {}: invalid proxy url"},
    {"NoProxyNamesTheHost", {{"HTTP_PROXY", "{proxy}"}, {"NO_PROXY", "127.0.0.1"}}, Route::Direct},
    {"NoProxyListLowerCase",
     {{"ALL_PROXY", "{proxy}"}, {"no_proxy", "example.test,127.0.0.1"}},
     Route::Direct},
    {"NoProxyNamesOtherHosts", {{"HTTP_PROXY", "{proxy}"}, {"NO_PROXY", "example.test"}}, Route::ViaProxy},
    {"TunnelRefused",
     {{"ALL_PROXY", "{proxy}"}},
     Route::Fails,
     "fetching {}: CONNECT proxy failed: proxy answered 403",
     true},
};

// Whether a row sets one name in two cases ("ALL_PROXY" and "all_proxy").
bool names_one_variable_twice(const ProxyCase& row) {
  for (std::size_t i = 0; i < row.variables.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a name with itself, which would always
    // match.
    for (std::size_t j = i + 1; j < row.variables.size(); ++j) {
      const std::string& a = row.variables[i].first;
      const std::string& b = row.variables[j].first;
      // The sizes are compared first because this form of std::equal reads as many characters from
      // `b` as `a` has, and would run past the end of a shorter `b`.
      if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            // std::tolower is undefined for negative values other than EOF, which a plain char can
            // hold, hence the casts.
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
          })) {
        return true;
      }
    }
  }
  return false;
}

// True on Windows, where "all_proxy" reads the value of "ALL_PROXY".
bool variable_names_ignore_case() {
  ScopedEnvironment probe;
  // One spelling is written and the other read back, so the answer comes from the running platform
  // and not from a compile-time guess.
  probe.set("QUELLAN_CASE_PROBE", "set");
  return std::getenv("quellan_case_probe") != nullptr;
}

class FetchThroughProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(FetchThroughProxy, FollowsTheEnvironment) {
  const ProxyCase& row = GetParam();
  TestHttpServer origin;
  origin.put("/download/file.bin", "direct");
  // This proxy forwards nothing. It answers with a 9-byte body of its own, "via proxy", where the
  // origin serves "direct", so the body alone tells which way the fetch went.
  RawHttpServer proxy([](RawConnection& connection) {
    const std::string head = connection.read_request_head();
    if (head.starts_with("CONNECT ")) {
      connection.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    } else if (!head.empty()) {
      // Reached only with a non-empty head; a connection that brought no request gets no answer.
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy");
    }
  });
  ScopedEnvironment environment;
  // Must come before the variables are set: where case is ignored, the second value would
  // overwrite the first, and UpperCaseComesFirst would be left with just the ftp URL.
  if (names_one_variable_twice(row) && variable_names_ignore_case()) {
    GTEST_SKIP() << "variable names that differ in case only are one variable here";
  }
  for (const auto& [name, value] : row.variables) {
    environment.set(name, replace_all(replace_all(value, "{proxy}", proxy.url()), "{port}",
                                      std::to_string(proxy.port())));
  }
  const std::string site = row.https_site ? "https://127.0.0.1:1" : origin.url();
  // Made after the variables are set, because the proxy is chosen when the Fetcher is constructed
  // (see IsReadOnceWhenTheFetcherIsMade).
  Fetcher fetcher(Site::from_text(site));
  auto body = fetcher.fetch("file.bin");

  const auto proxied = proxy.request_heads();
  switch (row.route) {
    case Route::Direct:
      ASSERT_TRUE(body.ok()) << render_error(body.error());
      EXPECT_EQ(std::string(body->begin(), body->end()), "direct");
      EXPECT_TRUE(proxied.empty());
      break;
    case Route::ViaProxy:
      ASSERT_TRUE(body.ok()) << render_error(body.error());
      EXPECT_EQ(std::string(body->begin(), body->end()), "via proxy");
      ASSERT_EQ(proxied.size(), 1u);
      // A request to a proxy names the full URL in its first line, while one sent straight to a
      // server names just the path. This shows that curl treated the server as a proxy.
      EXPECT_TRUE(proxied[0].starts_with("GET " + origin.url("/download/file.bin") + " HTTP/1.1\r\n"))
          << proxied[0];
      EXPECT_TRUE(origin.requests().empty());
      break;
    case Route::Fails:
      ASSERT_FALSE(body.ok());
      EXPECT_EQ(render_error(body.error()), fill_template(row.error, {site + "/download/file.bin"}));
      EXPECT_TRUE(origin.requests().empty());
      break;
  }
}

// GoogleTest wants these names to be unique within the suite and made of letters, digits and
// underscores, which a new row's name must respect.
INSTANTIATE_TEST_SUITE_P(Fetcher, FetchThroughProxy, ::testing::ValuesIn(PROXY_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(FetcherProxy, IsReadOnceWhenTheFetcherIsMade) {
  TestHttpServer origin;
  origin.put("/download/file.bin", "direct");
  RawHttpServer proxy([](RawConnection& connection) {
    if (!connection.read_request_head().empty()) {
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nvia proxy");
    }
  });
  ScopedEnvironment environment;
  environment.set("HTTP_PROXY", proxy.url());
  const Fetcher fetcher(Site::from_text(origin.url()));
  // Later changes, which curl on its own would read at every request.
  environment.unset("HTTP_PROXY").set("no_proxy", "127.0.0.1").set("NO_PROXY", "127.0.0.1");

  auto body = fetcher.fetch("file.bin");
  ASSERT_TRUE(body.ok()) << render_error(body.error());
  // Reading the environment again at the fetch would give "direct": HTTP_PROXY is gone by then,
  // and both spellings of NO_PROXY name the origin's host.
  EXPECT_EQ(std::string(body->begin(), body->end()), "via proxy");
}

}  // namespace
}  // namespace quellan
