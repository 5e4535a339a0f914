// A URL split by libcurl's own parser, so the checks made before a transfer
// read a URL exactly as the transfer will. The parts are plain values: the
// rules applied to them (http_url_check, http_proxy) need no curl.
#pragma once

#include <string>

namespace quellan {

struct UrlParts {
  enum class Outcome {
    Split,        // scheme and host below are set
    OutOfMemory,  // curl could not make its URL object
    Malformed,    // the text is no URL; `reason` says why in curl's words
    NoScheme,     // parsed, but without a scheme
  };
  Outcome outcome = Outcome::Malformed;
  std::string reason;
  std::string scheme;
  std::string host;  // empty when the URL names none
};

enum class SchemeRule {
  CurlSupported,  // a scheme this libcurl cannot fetch makes the URL malformed
  Any,            // any scheme parses; the caller judges it
};

// Splits `url`. Never fails: what went wrong is in the outcome.
[[nodiscard]] UrlParts split_url(const std::string& url, SchemeRule schemes);

}  // namespace quellan
