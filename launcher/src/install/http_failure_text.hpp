// The text the player sees for a failed transfer: the transfer's own stop
// reasons first, then curl's failure, grouped by the text it gets. Plain
// values only; the client turns curl's result code into a CurlFailure.
#pragma once

#include <cstddef>
#include <string>

#include "install/http_transfer.hpp"

namespace quellan {

// curl refuses a single header line longer than this (its CURL_MAX_HTTP_HEADER)
// before our header callback sees it.
inline constexpr std::size_t CURL_HEADER_LINE_LIMIT = 102'400;

// curl's result codes, grouped by the text each group gets.
enum class CurlFailureKind {
  UnsupportedProtocol,  // "protocol: {}", or "redirect failed" after a redirect
  MalformedUrl,         // "bad uri: {}", or "redirect failed" after a redirect
  TooManyRedirects,     // "too many redirects"
  HostNotFound,         // "host not found" (also the proxy's name)
  ConnectFailed,        // "connection failed"
  TimedOut,             // "timeout: {}"
  Proxy,                // "CONNECT proxy failed: {}"
  Io,                   // "io: {}"
  Protocol,             // "protocol: {}"
  StreamReset,          // "protocol: {}": the server reset an HTTP/2 stream
  BadContentEncoding,   // "{encoding} decompression failed: {}"
  Tls,                  // the TLS layer's own message
  OutOfMemory,          // a header line over CURL_HEADER_LINE_LIMIT, or "other: {}"
  Other,                // "other: {}"
};

struct CurlFailure {
  CurlFailureKind kind = CurlFailureKind::Other;
  std::string detail;     // curl's words: its error buffer, else its text for the code
  long proxy_status = 0;  // the proxy's answer to CONNECT, 0 when none came
};

// The text for a transfer that failed: stopped by its own rules
// (transfer.stop), or by curl (`curl`, read only when transfer.stop is None).
// A proxy that answered CONNECT with 300 or above, before the final head was
// accepted, is named as such whatever curl's code.
[[nodiscard]] std::string failure_text(const Transfer& transfer, const CurlFailure& curl);

}  // namespace quellan
