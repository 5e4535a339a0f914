// The environment can never add a trusted root to the Fetcher's client
// (POSIX only: the Windows test server has no TLS).
#include <gtest/gtest.h>

#include <string>

#include "install/fetcher.hpp"
#include "scoped_environment.hpp"
#include "test_certificates.hpp"
#include "test_http_server.hpp"

namespace quellan {
namespace {

using test::ScopedEnvironment;
using test::TestHttpServer;

TEST(FetcherTrustedRoots, EnvironmentCannotAddARoot) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok()) << certificates.error();
  ScopedEnvironment environment;
  // Where OpenSSL and the curl tool look for roots when told to use defaults.
  environment.set("SSL_CERT_FILE", certificates.ca_certificate().string())
      .set("SSL_CERT_DIR", certificates.ca_directory().string())
      .set("CURL_CA_BUNDLE", certificates.ca_certificate().string());
  TestHttpServer server(certificates);
  server.put("/download/file.bin", "secret");

  auto body = Fetcher(Site::from_text(server.url())).fetch("file.bin");
  ASSERT_FALSE(body.ok()) << "the test root was trusted";
  EXPECT_TRUE(render_error(body.error())
                  .starts_with("fetching " + server.url("/download/file.bin") + ": SSL certificate problem"))
      << render_error(body.error());
}

}  // namespace
}  // namespace quellan
