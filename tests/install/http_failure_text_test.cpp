// The text the player sees for every way a transfer fails, from the
// transfer's facts and curl's failure as plain values.
#include "install/http_failure_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quellan {
namespace {

using namespace std::chrono_literals;
using Kind = CurlFailureKind;

// What the transfer knew when it failed.
struct Facts {
  // These defaults describe a transfer that failed with no stop of its own, before any head was
  // accepted and without a redirect. A row therefore names just the facts that matter to it, and
  // designated initialisers must follow the order of these members.
  TransferStop stop = TransferStop::None;
  bool head_accepted = false;
  bool redirected = false;
  long status = 0;
  std::size_t head_bytes = 0;
  const char* content_encoding = "";
  std::chrono::milliseconds stall = 2000ms;
};

// One row pairs the transfer's facts and curl's failure with the exact text expected, so any
// change of wording in failure_text breaks the row that quotes it.
struct TextCase {
  const char* name;
  Facts facts;
  CurlFailure curl;
  std::string text;
};

// The detail is the same fixed phrase in every row, so the expected text shows whether curl's
// detail is passed on ("io: the detail") or dropped ("host not found"). A proxy status of 0 stands
// for no proxy answer.
CurlFailure curl_says(Kind kind, long proxy_status = 0) { return {kind, "the detail", proxy_status}; }

// Several rows set two causes at once to pin which one wins: FailureStatus with 404 beats a proxy
// answer of 403, and a proxy answer of 403 beats Kind::Io until a head is accepted. Proxy status
// 200 is no refusal, while 300 is. The out-of-memory row expects 102417, which is the 17 head
// bytes already counted plus 102400. Stall times in whole seconds print as "2 s", others as "1500
// ms", and the byte minimum scales with them, 128 against 96.
const TextCase TEXT_CASES[] = {
    // The transfer's own stops come first, whatever curl said after them.
    {"HeadTooLarge", {.stop = TransferStop::HeadTooLarge, .head_bytes = 65'537},
     curl_says(Kind::Other), "response header is too big: 65537 > 65536"},
    {"FailureStatus", {.stop = TransferStop::FailureStatus, .status = 404},
     curl_says(Kind::Other, 403), "http status: 404"},
    {"BodyTooLarge", {.stop = TransferStop::BodyTooLarge, .head_accepted = true},
     curl_says(Kind::Other), "the response body is larger than request limit: 10485760"},
    {"StalledBeforeTheHead", {.stop = TransferStop::Stalled}, curl_says(Kind::Other),
     "timeout: nothing received for 2 s"},
    {"StalledBeforeTheHeadInMilliseconds", {.stop = TransferStop::Stalled, .stall = 1500ms},
     curl_says(Kind::Other), "timeout: nothing received for 1500 ms"},
    {"StalledInTheBody", {.stop = TransferStop::Stalled, .head_accepted = true}, curl_says(Kind::Other),
     "body data reading stalled"},
    {"TooSlowBeforeTheHead", {.stop = TransferStop::TooSlow}, curl_says(Kind::Other),
     "timeout: fewer than 128 bytes received in 2 s"},
    {"TooSlowBeforeTheHeadInMilliseconds", {.stop = TransferStop::TooSlow, .stall = 1500ms},
     curl_says(Kind::Other), "timeout: fewer than 96 bytes received in 1500 ms"},
    {"TooSlowInTheBody", {.stop = TransferStop::TooSlow, .head_accepted = true}, curl_says(Kind::Other),
     "body data reading stalled"},
    // curl's out of memory before the head: a header line longer than it takes.
    {"HeaderLineTooLongForCurl", {.head_bytes = 17}, curl_says(Kind::OutOfMemory),
     "response header is too big: 102417 > 65536"},
    {"OutOfMemoryInTheBody", {.head_accepted = true}, curl_says(Kind::OutOfMemory),
     "other: the detail"},
    {"ProxyRefusedTheTunnel", {}, curl_says(Kind::Io, 403), "CONNECT proxy failed: proxy answered 403"},
    {"ProxyRedirectedTheTunnel", {}, curl_says(Kind::Other, 300),
     "CONNECT proxy failed: proxy answered 300"},
    {"ProxyAcceptedTheTunnel", {}, curl_says(Kind::Io, 200), "io: the detail"},
    {"ProxyAnswerAfterTheHeadIsIgnored", {.head_accepted = true}, curl_says(Kind::Io, 403),
     "io: the detail"},
    {"UnsupportedProtocol", {}, curl_says(Kind::UnsupportedProtocol), "protocol: the detail"},
    {"RedirectToARefusedScheme", {.redirected = true}, curl_says(Kind::UnsupportedProtocol),
     "redirect failed"},
    {"MalformedUrl", {}, curl_says(Kind::MalformedUrl), "bad uri: the detail"},
    {"RedirectToAMalformedUrl", {.redirected = true}, curl_says(Kind::MalformedUrl), "redirect failed"},
    {"TooManyRedirects", {.redirected = true}, curl_says(Kind::TooManyRedirects), "too many redirects"},
    {"HostNotFound", {}, curl_says(Kind::HostNotFound), "host not found"},
    {"ConnectFailed", {}, curl_says(Kind::ConnectFailed), "connection failed"},
    {"TimedOut", {}, curl_says(Kind::TimedOut), "timeout: the detail"},
    {"Proxy", {}, curl_says(Kind::Proxy), "CONNECT proxy failed: the detail"},
    {"Io", {.head_accepted = true}, curl_says(Kind::Io), "io: the detail"},
    {"Protocol", {}, curl_says(Kind::Protocol), "protocol: the detail"},
    {"BadGzip", {.head_accepted = true, .content_encoding = "gzip"}, curl_says(Kind::BadContentEncoding),
     "gzip decompression failed: the detail"},
    {"BadContentWithoutEncodingName", {.head_accepted = true}, curl_says(Kind::BadContentEncoding),
     "content decompression failed: the detail"},
    {"Tls", {}, curl_says(Kind::Tls), "the detail"},
    {"Other", {.redirected = true}, curl_says(Kind::Other), "other: the detail"},
};

// GoogleTest finds this overload through the namespace of TextCase and prints the row's name on a
// failure; without it the row would be shown as raw bytes.
void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }

class FailureText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FailureText, AsThePlayerReadsIt) {
  const TextCase& row = GetParam();
  // The stall time goes in through the constructor because the expected time-out texts are derived
  // from it. The start time is a fixed default value, as no row depends on the clock.
  Transfer transfer(row.facts.stall, Transfer::Clock::time_point{});
  // The facts are written straight into the transfer instead of being produced by feeding it data,
  // so a row can hold any combination, and the wording is tested apart from the rules that lead to
  // a stop.
  transfer.stop = row.facts.stop;
  transfer.head_accepted = row.facts.head_accepted;
  transfer.redirected = row.facts.redirected;
  transfer.status = row.facts.status;
  transfer.head_bytes = row.facts.head_bytes;
  transfer.content_encoding = row.facts.content_encoding;
  EXPECT_EQ(failure_text(transfer, row.curl), row.text);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits, with no spaces.
INSTANTIATE_TEST_SUITE_P(HttpFailure, FailureText, ::testing::ValuesIn(TEXT_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quellan
