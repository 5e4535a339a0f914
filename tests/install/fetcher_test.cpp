// Fetcher::fetch against servers on 127.0.0.1, every outcome checked as the
// player reads it (render_error). HTTPS and gzip answers: fetcher_posix_test.
#include <gtest/gtest.h>

#include <string>

#include "curl_schemes.hpp"
#include "fetch_cases.hpp"

namespace quellan {
namespace {

using namespace fetch_cases;
using namespace std::chrono_literals;
using FetchCase = FetchCaseOf<Servers>;

// Each row's lambda prepares the servers and returns the site to fetch from. A row that gives no
// error text expects the body to come back; a `true` after the text marks an error whose ending
// varies, such as curl's own wording.
const FetchCase FETCH_CASES[] = {
    {"PlainBody", [](Servers& s) { return serve(s, bytes_from_seed(100'000, 1)); }},
    {"EmptyBody", [](Servers& s) { return serve(s, ""); }},
    {"SiteUrlTrailingSlashesAndPathKept",
     [](Servers& s) {
       const std::string body = bytes_from_seed(1000, 2);
       // Registered under one "/base/" while the site URL below ends in "/base//": the trailing
       // slashes are dropped and the path before them is kept.
       s.http().put("/base/download/file.bin", body);
       return FetchSite{s.http().url("/base//"), {}, body};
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
       // Together with Status400 and the two rows below, this pins the range of statuses that
       // fail: 400 to 599, both included.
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
       // A 3xx status without a Location header gives curl nowhere to go, so the answer is taken
       // as final and its 4-byte body is the result.
       return raw_response(
           s, "HTTP/1.1 399 Odd\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody", "body");
     }},
    {"TenRedirectsAreFollowed",
     [](Servers& s) {
       const std::string body = bytes_from_seed(5000, 3);
       s.http().put("/final", body);
       // Ten redirects is the most that a fetch follows; the next row adds one more and fails.
       s.http().answer_redirect_chain(FILE_PATH, 10, s.http().url("/final"));
       return FetchSite{s.http().url(), {}, body};
     }},
    {"ElevenRedirectsFail",
     [](Servers& s) {
       // The final page exists, so the row can fail only by the number of redirects and not with a
       // 404.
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
       return FetchSite{s.http().url(), {}, body};
     }},
    {"RedirectToFileRefused",
     [](Servers& s) {
       // Following this would hand a file of the local machine to the caller as if it had been
       // downloaded.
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
       // Nothing is served at "/gone", so the 404 comes from the redirect's target: the status
       // that counts is that of the last answer.
       s.http().answer_redirect(FILE_PATH, s.http().url("/gone"));
       return answered(s);
     },
     "fetching {}: http status: 404"},
    {"BodyAtTheLimit", [](Servers& s) { return serve(s, bytes_from_seed(BODY_LIMIT, 7)); }},
    {"BodyOneByteOverTheLimit",
     [](Servers& s) {
       // 10485761 bytes, one more than the limit named in the error; the row above shows that
       // exactly 10485760 pass.
       s.http().put(FILE_PATH, bytes_from_seed(BODY_LIMIT + 1, 8));
       return answered(s);
     },
     "the response body is larger than request limit: 10485760"},
    {"ConnectionDroppedMidBody",
     [](Servers& s) {
       // The connection ends after 70,000 of 200,000 bytes. Here, as in the other rows that fail
       // within the body, the error has no "fetching" and URL in front, unlike failures before the
       // body.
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
       // The head and 40,000 bytes arrive before the silence, so the message differs from that of
       // StallBeforeTheHead although the same time-out applies.
       s.http().answer_stalled_body(FILE_PATH, bytes_from_seed(100'000, 10), 40'000);
       return answered(s, short_stall());
     },
     "body data reading stalled"},
    {"SlowTrickleLongerThanTheStallTimeOut",
     [](Servers& s) {
       // Eight pieces 400 ms apart: the whole body takes longer than the
       // stall time-out, but bytes keep arriving.
       const std::string body = bytes_from_seed(1000, 11);
       // 1000 bytes in pieces of 125 make 8 pieces. The 7 gaps between them take 2.8 s, longer
       // than the 2.5 s stall time-out below, while each single gap is far shorter. A limit on the
       // total time would fail this row.
       s.http().answer_trickle(FILE_PATH, body, 125, 400ms);
       HttpClientOptions options;
       options.stall_timeout = 2500ms;
       return FetchSite{s.http().url(), options, body};
     }},
    {"ConnectTimeOut",
     [](Servers& s) {
       HttpClientOptions options;
       // Kept short because the test waits for the whole of it.
       options.connect_timeout = 300ms;
       return FetchSite{s.silent().url(), options};
     },
     "fetching {}: timeout: ", true},
    {"ConnectionRefused",
     [](Servers&) { return FetchSite{"http://127.0.0.1:" + std::to_string(unused_port())}; },
     "fetching {}: connection failed"},
    // ".invalid" never resolves (RFC 2606); without a name server the
    // resolver's own time-out ends in the same failure.
    {"HostNotFound", [](Servers&) { return FetchSite{"http://no-such-host.invalid"}; },
     "fetching {}: host not found"},
    {"EmptyReply",
     [](Servers& s) {
       // Reads the request and returns without sending a byte, so curl sees the connection end
       // before any status line.
       auto& raw = s.raw([](RawConnection& connection) { connection.read_request_head(); });
       return FetchSite{raw.url()};
     },
     "fetching {}: io: ", true},
    {"NotHttp",
     [](Servers& s) { return raw_response(s, "SSH-2.0-OpenSSH\r\n\r\n"); },
     "fetching {}: protocol: ", true},
    {"MalformedUrl", [](Servers&) { return FetchSite{"http://bad host"}; },
     "fetching http://bad host/download/file.bin: bad uri: ", true},
    {"UnsupportedScheme", [](Servers&) { return FetchSite{"ftp://127.0.0.1"}; },
     // A curl without FTP (the Windows build's) does not parse the URL at all.
     test::curl_supports_scheme("ftp")
         ? "fetching ftp://127.0.0.1/download/file.bin: bad uri: unsupported scheme ftp"
         : "fetching ftp://127.0.0.1/download/file.bin: bad uri: Unsupported URL scheme"},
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
         // 11 + 51 + 2 = 64 bytes. After 1023 lines the head has 17 + 65472 = 65489 bytes, still
         // within 65536; one more makes the 65553 in the error.
         const std::string line = "X-Endless: " + std::string(51, 'e') + "\r\n";
         // The loop does its work in the condition: it ends when a send fails because the client
         // has hung up, and the count bounds it if that never happens.
         for (int i = 0; i < 100'000 && connection.send(line); ++i) {
         }
       });
       return FetchSite{raw.url()};
     },
     "fetching {}: response header is too big: 65553 > 65536"},
    {"HeaderLineLongerThanCurlTakes",
     [](Servers& s) {
       auto& raw = s.raw([](RawConnection& connection) {
         connection.read_request_head();
         // The header line is never ended. curl passes on header lines whole, so its own limit on
         // the length of a line stops this one, and the exact size in the message is left open.
         if (!connection.send("HTTP/1.1 200 OK\r\nX-Long: ")) return;
         const std::string piece(4096, 'l');
         for (int i = 0; i < 1000 && connection.send(piece); ++i) {
         }
       });
       return FetchSite{raw.url()};
     },
     "fetching {}: response header is too big: ", true},
};

class FetchOutcome : public ::testing::TestWithParam<FetchCase> {};

// Each row is a test of its own with its own name, so one failing outcome does not hide those
// after it.
TEST_P(FetchOutcome, AsThePlayerSeesIt) { check_fetch(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Fetcher, FetchOutcome, ::testing::ValuesIn(FETCH_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quellan
