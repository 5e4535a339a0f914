/*
 * Words a failed transfer by trying causes in a fixed order. The transfer's own stop reason wins,
 * since curl then reports just an abort. Next come two cases where curl's kind alone would
 * mislead, an over-long header line and a proxy's refusal, and last the text for the kind.
 */
#include "install/http_failure_text.hpp"

#include <chrono>

#include "patch/src/error.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {
namespace {

// Whole seconds are shortened: 12000 ms gives "12 s", while 1500 ms stays "1500 ms".
std::string format_duration(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

std::string head_too_big(std::size_t head_bytes) {
  return fill_template("response header is too big: {} > {}",
                       {std::to_string(head_bytes), std::to_string(RESPONSE_HEAD_LIMIT)});
}

}  // namespace

std::string failure_text(const Transfer& transfer, const CurlFailure& curl) {
  switch (transfer.stop) {
    case TransferStop::HeadTooLarge:
      return head_too_big(transfer.head_bytes);
    case TransferStop::FailureStatus:
      return "http status: " + std::to_string(transfer.status);
    case TransferStop::BodyTooLarge:
      return "the response body is larger than request limit: " +
             std::to_string(RESPONSE_BODY_LIMIT);
    case TransferStop::Stalled:
      // Once the head is accepted, a stall and a slow transfer read the same; before it, each
      // names its own measure.
      if (transfer.head_accepted) return "body data reading stalled";
      return "timeout: nothing received for " + format_duration(transfer.stall_timeout);
    case TransferStop::TooSlow:
      if (transfer.head_accepted) return "body data reading stalled";
      return "timeout: fewer than " + std::to_string(min_window_bytes(transfer.stall_timeout)) +
             " bytes received in " + format_duration(transfer.stall_timeout);
    case TransferStop::None:
      break;
  }

  const std::string& detail = curl.detail;
  // An over-long header line is refused by curl as "out of memory": the head
  // was at least that much longer than what we counted.
  if (curl.kind == CurlFailureKind::OutOfMemory && !transfer.head_accepted) {
    // With 300 bytes counted this reports 102700 > 65536. The added line limit alone exceeds the
    // head limit, so the comparison shown holds for any count.
    return head_too_big(transfer.head_bytes + CURL_HEADER_LINE_LIMIT);
  }
  // Tested before the kind, because curl can report a refused CONNECT under several codes. A 407
  // is named here; a 200, or 0 for no answer, goes on to the kind, as the trouble then lies
  // elsewhere.
  if (!transfer.head_accepted && curl.proxy_status >= 300) {
    return "CONNECT proxy failed: proxy answered " + std::to_string(curl.proxy_status);
  }

  switch (curl.kind) {
    case CurlFailureKind::UnsupportedProtocol:
      // The request URL's scheme was checked before; so this is a redirect
      // to a refused scheme, or a server that did not answer in HTTP.
      return transfer.redirected ? "redirect failed" : "protocol: " + detail;
    case CurlFailureKind::MalformedUrl:
      return transfer.redirected ? "redirect failed" : "bad uri: " + detail;
    case CurlFailureKind::TooManyRedirects:
      return "too many redirects";
    case CurlFailureKind::HostNotFound:
      return "host not found";
    case CurlFailureKind::ConnectFailed:
      return "connection failed";
    case CurlFailureKind::TimedOut:
      return "timeout: " + detail;
    case CurlFailureKind::Proxy:
      return "CONNECT proxy failed: " + detail;
    case CurlFailureKind::Io:
      return "io: " + detail;
    case CurlFailureKind::Protocol:
    case CurlFailureKind::StreamReset:
      return "protocol: " + detail;
    case CurlFailureKind::BadContentEncoding:
      return (transfer.content_encoding.empty() ? std::string("content") : transfer.content_encoding) +
             " decompression failed: " + detail;
    case CurlFailureKind::Tls:
      return detail;
    // Out of memory gets here only after the head was accepted; earlier ones were taken for a long
    // header line above.
    case CurlFailureKind::OutOfMemory:
    case CurlFailureKind::Other:
      break;
  }
  return "other: " + detail;
}

}  // namespace quellan
