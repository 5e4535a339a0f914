// Which request URLs the client sends at all: one that parses and is http or
// https. Anything else is refused before a connection is tried, with the text
// the player sees.
#pragma once

#include <optional>
#include <string>

#include "install/http_url_parts.hpp"

namespace quellan {

// The failure text for a request URL split as `parts` (split_url with
// SchemeRule::CurlSupported), or nothing when the URL may be fetched:
//   "bad uri: {}" with curl's reason for a URL that does not parse,
//   "bad uri: no scheme", "bad uri: unsupported scheme {}",
//   "other: out of memory".
[[nodiscard]] std::optional<std::string> request_url_failure(const UrlParts& parts);

// The schemes a redirect of a request for `parts` (a URL request_url_failure
// accepts) may lead to, as curl's protocol list: "https" for an https
// request, so that a redirect can never take it off TLS; "http,https" for an
// http one.
[[nodiscard]] const char* redirect_schemes(const UrlParts& parts);

}  // namespace quellan
