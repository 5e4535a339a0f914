// Fetcher::fetch against servers on 127.0.0.1, every outcome checked as the
// player reads it (render_error).
#include "install/fetcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "raw_http_server.hpp"
#include "test_certificates.hpp"
#include "test_http_server.hpp"
#include "unused_port.hpp"

namespace quellan {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;
using test::RawHttpServer;
using test::TestCertificates;
using test::TestHttpServer;
using test::unused_port;

constexpr std::size_t BODY_LIMIT = 10'485'760;
constexpr std::size_t HEAD_LIMIT = 65'536;
constexpr const char* FILE_PATH = "/download/file.bin";
constexpr const char* FILE_LOCATION = "file.bin";

std::string bytes_from_seed(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A response head of exactly `size` bytes announcing a two-byte body "ok".
std::string head_of_size(std::size_t size) {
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
  TestCertificates& certificates() {
    if (!certificates_) {
      certificates_ = std::make_unique<TestCertificates>();
      EXPECT_TRUE(certificates_->ok()) << certificates_->error();
    }
    return *certificates_;
  }
  TestHttpServer& https() {
    if (!https_) https_ = std::make_unique<TestHttpServer>(certificates());
    return *https_;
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
  std::unique_ptr<TestCertificates> certificates_;
  std::unique_ptr<TestHttpServer> http_;
  std::unique_ptr<TestHttpServer> other_;
  std::unique_ptr<TestHttpServer> https_;
  std::unique_ptr<RawHttpServer> raw_;
  std::unique_ptr<test::SilentListener> silent_;
};

// What a case sets up: the site to fetch "file.bin" from, the client's
// options, and the body the fetch must return when it succeeds.
struct Site {
  std::string site_url;
  HttpClientOptions options = {};
  std::string body = {};
};

struct FetchCase {
  const char* name;
  std::function<Site(Servers&)> arrange;
  // The rendered error, "{}" standing for the full URL requested;
  // empty when the fetch must succeed with Site::body.
  std::string error = {};
  // The error only has to start with `error`: the rest is the client's own
  // detail text.
  bool detail_follows = false;
};

// Long enough that a loaded machine under ThreadSanitizer still gets the
// response head in time, short enough to keep the suite quick.
HttpClientOptions short_stall() {
  HttpClientOptions options;
  options.stall_timeout = 2000ms;
  return options;
}

Site serve(Servers& servers, std::string body) {
  servers.http().put(FILE_PATH, body);
  return {servers.http().url(), {}, std::move(body)};
}

Site answered(Servers& servers, HttpClientOptions options = {}) {
  return {servers.http().url(), std::move(options)};
}

// A raw server whose every connection gets `response` after the request head.
Site raw_response(Servers& servers, std::string response, std::string body = {}) {
  auto& raw = servers.raw([response](RawConnection& connection) {
    if (!connection.read_request_head().empty()) connection.send(response);
  });
  return {raw.url(), {}, std::move(body)};
}

const FetchCase FETCH_CASES[] = {
    {"PlainBody", [](Servers& s) { return serve(s, bytes_from_seed(100'000, 1)); }},
    {"EmptyBody", [](Servers& s) { return serve(s, ""); }},
    {"SiteUrlTrailingSlashesAndPathKept",
     [](Servers& s) {
       const std::string body = bytes_from_seed(1000, 2);
       s.http().put("/base/download/file.bin", body);
       return Site{s.http().url("/base//"), {}, body};
     }},
    {"Status404", [](Servers& s) { return answered(s); }, "fetching {}: http status: 404"},
    {"Status503",
     [](Servers& s) {
       s.http().answer_status(FILE_PATH, 503, "try later");
       return answered(s);
     },
     "fetching {}: http status: 503"},
    {"Status400",
     [](Servers& s) {
       s.http().answer_status(FILE_PATH, 400);
       return answered(s);
     },
     "fetching {}: http status: 400"},
    {"Status599",
     [](Servers& s) {
       return raw_response(s, "HTTP/1.1 599 Odd\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
     },
     "fetching {}: http status: 599"},
    {"Status600IsAccepted",
     [](Servers& s) {
       return raw_response(
           s, "HTTP/1.1 600 Odd\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody", "body");
     }},
    {"Status399WithoutLocationIsAccepted",
     [](Servers& s) {
       return raw_response(
           s, "HTTP/1.1 399 Odd\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody", "body");
     }},
    {"TenRedirectsAreFollowed",
     [](Servers& s) {
       const std::string body = bytes_from_seed(5000, 3);
       s.http().put("/final", body);
       s.http().answer_redirect_chain(FILE_PATH, 10, s.http().url("/final"));
       return Site{s.http().url(), {}, body};
     }},
    {"ElevenRedirectsFail",
     [](Servers& s) {
       s.http().put("/final", "unreachable");
       s.http().answer_redirect_chain(FILE_PATH, 11, s.http().url("/final"));
       return answered(s);
     },
     "fetching {}: too many redirects"},
    {"RedirectToAnotherHost",
     [](Servers& s) {
       const std::string body = bytes_from_seed(5000, 4);
       s.other_host().put("/elsewhere", body);
       s.http().answer_redirect(FILE_PATH, s.other_host().url("/elsewhere"), 301);
       return Site{s.http().url(), {}, body};
     }},
    {"RedirectToFileRefused",
     [](Servers& s) {
       s.http().answer_redirect(FILE_PATH, "file:///etc/hostname");
       return answered(s);
     },
     "fetching {}: redirect failed"},
    {"RedirectToFtpRefused",
     [](Servers& s) {
       s.http().answer_redirect(FILE_PATH, "ftp://127.0.0.1/file.bin", 307);
       return answered(s);
     },
     "fetching {}: redirect failed"},
    {"RedirectToFailureStatus",
     [](Servers& s) {
       s.http().answer_redirect(FILE_PATH, s.http().url("/gone"));
       return answered(s);
     },
     "fetching {}: http status: 404"},
    {"GzipBodyIsDecoded",
     [](Servers& s) {
       const std::string body = std::string(50'000, 'q') + bytes_from_seed(1000, 5);
       s.http().answer_gzip(FILE_PATH, body);
       return Site{s.http().url(), {}, body};
     }},
    {"BadGzipData",
     [](Servers& s) {
       s.http().answer(FILE_PATH, [](const httplib::Request&, httplib::Response& response) {
         response.set_header("Content-Encoding", "gzip");
         response.set_content(bytes_from_seed(2000, 6), "application/octet-stream");
       });
       return answered(s);
     },
     "gzip decompression failed: ", true},
    {"BodyAtTheLimit", [](Servers& s) { return serve(s, bytes_from_seed(BODY_LIMIT, 7)); }},
    {"BodyOneByteOverTheLimit",
     [](Servers& s) {
       s.http().put(FILE_PATH, bytes_from_seed(BODY_LIMIT + 1, 8));
       return answered(s);
     },
     "the response body is larger than request limit: 10485760"},
    {"GzipBodyDecodingPastTheLimit",
     [](Servers& s) {
       s.http().answer_gzip(FILE_PATH, std::string(BODY_LIMIT + 1, '\0'));
       return answered(s);
     },
     "the response body is larger than request limit: 10485760"},
    {"ConnectionDroppedMidBody",
     [](Servers& s) {
       s.http().answer_dropped(FILE_PATH, bytes_from_seed(200'000, 9), 70'000);
       return answered(s);
     },
     "io: ", true},
    {"StallBeforeTheHead",
     [](Servers& s) {
       s.http().answer_stalled_head(FILE_PATH);
       return answered(s, short_stall());
     },
     "fetching {}: timeout: nothing received for 2 s"},
    {"StallInTheBody",
     [](Servers& s) {
       s.http().answer_stalled_body(FILE_PATH, bytes_from_seed(100'000, 10), 40'000);
       return answered(s, short_stall());
     },
     "body data reading stalled"},
    {"SlowTrickleLongerThanTheStallTimeOut",
     [](Servers& s) {
       // Eight pieces 400 ms apart: the whole body takes longer than the
       // stall time-out, but bytes keep arriving.
       const std::string body = bytes_from_seed(1000, 11);
       s.http().answer_trickle(FILE_PATH, body, 125, 400ms);
       HttpClientOptions options;
       options.stall_timeout = 2500ms;
       return Site{s.http().url(), options, body};
     }},
    {"ConnectTimeOut",
     [](Servers& s) {
       HttpClientOptions options;
       options.connect_timeout = 300ms;
       return Site{s.silent().url(), options};
     },
     "fetching {}: timeout: ", true},
    {"ConnectionRefused",
     [](Servers&) { return Site{"http://127.0.0.1:" + std::to_string(unused_port())}; },
     "fetching {}: connection failed"},
    // ".invalid" never resolves (RFC 2606); without a name server the
    // resolver's own time-out ends in the same failure.
    {"HostNotFound", [](Servers&) { return Site{"http://no-such-host.invalid"}; },
     "fetching {}: host not found"},
    {"EmptyReply",
     [](Servers& s) {
       auto& raw = s.raw([](RawConnection& connection) { connection.read_request_head(); });
       return Site{raw.url()};
     },
     "fetching {}: io: ", true},
    {"NotHttp",
     [](Servers& s) { return raw_response(s, "SSH-2.0-OpenSSH\r\n\r\n"); },
     "fetching {}: protocol: ", true},
    {"MalformedUrl", [](Servers&) { return Site{"http://bad host"}; },
     "fetching http://bad host/download/file.bin: bad uri: ", true},
    {"UnsupportedScheme", [](Servers&) { return Site{"ftp://127.0.0.1"}; },
     "fetching ftp://127.0.0.1/download/file.bin: bad uri: unsupported scheme ftp"},
    {"HeadAtTheLimit",
     [](Servers& s) { return raw_response(s, head_of_size(HEAD_LIMIT) + "ok", "ok"); }},
    {"HeadOneByteOverTheLimit",
     [](Servers& s) { return raw_response(s, head_of_size(HEAD_LIMIT + 1) + "ok"); },
     "fetching {}: response header is too big: 65537 > 65536"},
    {"EndlessHead",
     [](Servers& s) {
       auto& raw = s.raw([](RawConnection& connection) {
         connection.read_request_head();
         // 17 bytes, then 64-byte lines until the client gives up: the
         // 1024th line takes the head to 17 + 65536 bytes.
         if (!connection.send("HTTP/1.1 200 OK\r\n")) return;
         const std::string line = "X-Endless: " + std::string(51, 'e') + "\r\n";
         for (int i = 0; i < 100'000 && connection.send(line); ++i) {
         }
       });
       return Site{raw.url()};
     },
     "fetching {}: response header is too big: 65553 > 65536"},
    {"HeaderLineLongerThanCurlTakes",
     [](Servers& s) {
       auto& raw = s.raw([](RawConnection& connection) {
         connection.read_request_head();
         if (!connection.send("HTTP/1.1 200 OK\r\nX-Long: ")) return;
         const std::string piece(4096, 'l');
         for (int i = 0; i < 1000 && connection.send(piece); ++i) {
         }
       });
       return Site{raw.url()};
     },
     "fetching {}: response header is too big: ", true},
    {"HttpsRefusedWithCompiledInRoots",
     [](Servers& s) { return Site{s.https().url()}; },
     "fetching {}: SSL certificate problem: ", true},
    {"HttpsAcceptedWithTheTestRoot",
     [](Servers& s) {
       const std::string body = bytes_from_seed(300'000, 12);
       s.https().put(FILE_PATH, body);
       HttpClientOptions options;
       options.extra_ca_pem = s.certificates().ca_pem();
       return Site{s.https().url(), options, body};
     }},
    {"HttpsRedirectToHttpsFollowed",
     [](Servers& s) {
       const std::string body = bytes_from_seed(3000, 13);
       s.https().put("/final", body);
       s.https().answer_redirect(FILE_PATH, s.https().url("/final"));
       HttpClientOptions options;
       options.extra_ca_pem = s.certificates().ca_pem();
       return Site{s.https().url(), options, body};
     }},
    {"HttpsRedirectToHttpRefused",
     [](Servers& s) {
       s.http().put("/plain", "never over plain http");
       s.https().answer_redirect(FILE_PATH, s.http().url("/plain"));
       HttpClientOptions options;
       options.extra_ca_pem = s.certificates().ca_pem();
       return Site{s.https().url(), options};
     },
     "fetching {}: redirect failed"},
    {"HttpRedirectToHttpsFollowed",
     [](Servers& s) {
       const std::string body = bytes_from_seed(3000, 14);
       s.https().put("/final", body);
       s.http().answer_redirect(FILE_PATH, s.https().url("/final"));
       HttpClientOptions options;
       options.extra_ca_pem = s.certificates().ca_pem();
       return Site{s.http().url(), options, body};
     }},
};

void PrintTo(const FetchCase& row, std::ostream* out) { *out << row.name; }

class FetchOutcome : public ::testing::TestWithParam<FetchCase> {};

TEST_P(FetchOutcome, AsThePlayerSeesIt) {
  const FetchCase& row = GetParam();
  Servers servers;
  const Site setup = row.arrange(servers);
  Fetcher fetcher(quellan::Site::from_text(setup.site_url), setup.options);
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

INSTANTIATE_TEST_SUITE_P(Fetcher, FetchOutcome, ::testing::ValuesIn(FETCH_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quellan
