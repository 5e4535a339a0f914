// Fetcher::fetch over HTTPS and with gzip answers, which the test servers
// give on POSIX only (the Windows build's test server has no TLS, and its
// curl no zlib).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fetch_cases.hpp"
#include "test_certificates.hpp"

namespace quellan {
namespace {

using namespace fetch_cases;
using test::TestCertificates;
using test::TestHttpServer;

// The plain servers, and an HTTPS one with its test root.
class TlsServers : public Servers {
 public:
  // Made on first use, so rows that need no TLS make no certificates. A failure is recorded with
  // EXPECT because ASSERT returns without a value and cannot be used in a function that returns a
  // reference.
  TestCertificates& certificates() {
    if (!certificates_) {
      certificates_ = std::make_unique<TestCertificates>();
      EXPECT_TRUE(certificates_->ok()) << certificates_->error();
    }
    return *certificates_;
  }
  TestHttpServer& https() {
    // Built from the same certificates that certificates() hands out, so the root a row gives its
    // client is the one behind this server.
    if (!https_) https_ = std::make_unique<TestHttpServer>(certificates());
    return *https_;
  }

 private:
  // Declared before `https_` so that it is destroyed after it: the server made from these
  // certificates goes first.
  std::unique_ptr<TestCertificates> certificates_;
  std::unique_ptr<TestHttpServer> https_;
};

using FetchCase = FetchCaseOf<TlsServers>;

const FetchCase FETCH_CASES[] = {
    {"GzipBodyIsDecoded",
     [](TlsServers& s) {
       // A long run of one letter, which packs well, followed by seeded bytes: 51,000 bytes once
       // decoded.
       const std::string body = std::string(50'000, 'q') + bytes_from_seed(1000, 5);
       s.http().answer_gzip(FILE_PATH, body);
       return FetchSite{s.http().url(), {}, body};
     }},
    {"BadGzipData",
     [](TlsServers& s) {
       s.http().answer(FILE_PATH, [](const httplib::Request&, httplib::Response& response) {
         // The header promises gzip but the content is plain seeded bytes, so decoding has to
         // fail.
         response.set_header("Content-Encoding", "gzip");
         response.set_content(bytes_from_seed(2000, 6), "application/octet-stream");
       });
       return answered(s);
     },
     "gzip decompression failed: ", true},
    {"GzipBodyDecodingPastTheLimit",
     [](TlsServers& s) {
       // Zeros pack into an answer far below the limit. The failure shows that the limit counts
       // decoded bytes and not those received.
       s.http().answer_gzip(FILE_PATH, std::string(BODY_LIMIT + 1, '\0'));
       return answered(s);
     },
     "the response body is larger than request limit: 10485760"},
    {"HttpsRefusedWithCompiledInRoots",
     [](TlsServers& s) { return FetchSite{s.https().url()}; },
     "fetching {}: SSL certificate problem: ", true},
    {"HttpsAcceptedWithTheTestRoot",
     [](TlsServers& s) {
       const std::string body = bytes_from_seed(300'000, 12);
       s.https().put(FILE_PATH, body);
       HttpClientOptions options;
       // Without this root the fetch ends as in HttpsRefusedWithCompiledInRoots, with a
       // certificate problem.
       options.extra_ca_pem = s.certificates().ca_pem();
       return FetchSite{s.https().url(), options, body};
     }},
    {"HttpsRedirectToHttpsFollowed",
     [](TlsServers& s) {
       const std::string body = bytes_from_seed(3000, 13);
       s.https().put("/final", body);
       s.https().answer_redirect(FILE_PATH, s.https().url("/final"));
       HttpClientOptions options;
       options.extra_ca_pem = s.certificates().ca_pem();
       return FetchSite{s.https().url(), options, body};
     }},
    {"HttpsRedirectToHttpRefused",
     [](TlsServers& s) {
       // The target exists and would be served, so the failure comes from refusing the step down
       // to plain HTTP and not from a missing file.
       s.http().put("/plain", "never over plain http");
       s.https().answer_redirect(FILE_PATH, s.http().url("/plain"));
       HttpClientOptions options;
       options.extra_ca_pem = s.certificates().ca_pem();
       return FetchSite{s.https().url(), options};
     },
     "fetching {}: redirect failed"},
    {"HttpRedirectToHttpsFollowed",
     [](TlsServers& s) {
       const std::string body = bytes_from_seed(3000, 14);
       s.https().put("/final", body);
       s.http().answer_redirect(FILE_PATH, s.https().url("/final"));
       HttpClientOptions options;
       // The site itself is plain HTTP, but the redirect leads to the HTTPS server, so the client
       // needs the test root all the same.
       options.extra_ca_pem = s.certificates().ca_pem();
       return FetchSite{s.http().url(), options, body};
     }},};

class FetchOutcomePosix : public ::testing::TestWithParam<FetchCase> {};

// The suite has its own table and server class; the judging of an outcome is shared with
// FetchOutcome through check_fetch.
TEST_P(FetchOutcomePosix, AsThePlayerSeesIt) { check_fetch(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fetcher, FetchOutcomePosix, ::testing::ValuesIn(FETCH_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quellan
