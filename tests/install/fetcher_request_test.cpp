// What the Fetcher sends, and where: the download base and the one request
// a fetch makes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "install/fetcher.hpp"
#include "test_http_server.hpp"

namespace quellan {
namespace {

// Just the slash at the end is dropped before "/download" is added. The double slash inside the
// URL stays as it was given.
TEST(FetcherDownloadBase, IsTheSitesDownloadBase) {
  EXPECT_EQ(Fetcher(Site::from_text("https://example.test//game/")).download_base(),
            "https://example.test//game/download");
}

TEST(FetcherRequest, IsOnePlainGetWithTheFixedHeaders) {
  test::TestHttpServer server;
  server.put("/download/chunks/abc", "payload");
  // The added slash must not show up in the request as "//download", which the path check below
  // would catch.
  Fetcher fetcher(Site::from_text(server.url() + "/"));

  auto body = fetcher.fetch("chunks/abc");
  ASSERT_TRUE(body.ok()) << render_error(body.error());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/download/chunks/abc");
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(request.header("Accept"), "*/*");
  EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
  // rfind with position 0 is a prefix test, which leaves curl's version open. A missing header
  // becomes "" and fails the check.
  EXPECT_EQ(request.header("User-Agent").value_or("").rfind("libcurl/", 0), 0u)
      << request.header("User-Agent").value_or("(none)");

  std::set<std::string> names;
  for (const auto& header : request.headers) names.insert(header.first);
  // Comparing whole sets fails for an extra header as well as for a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"Accept", "Accept-Encoding", "Host", "User-Agent"}));
}

}  // namespace
}  // namespace quellan
