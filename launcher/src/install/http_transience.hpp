// Whether a failed transfer is worth asking again: a plain function of what
// the transfer saw and what curl said, beside the failure's text
// (http_failure_text), which it never changes.
#pragma once

#include "install/http_failure_text.hpp"
#include "install/http_transfer.hpp"

namespace quellan {

enum class Transience {
  // The answer stands: asking again gets the same (404, 403, a bad URL, TLS,
  // a body over the limit, a refused connection, ...).
  Permanent,
  // The server or the path to it had a moment: the connection broke (reset,
  // closed mid-body), or the server said so (429, 502, 503, 504).
  Transient,
  // Nothing came for a time-out (connect, head or body). Worth one more try
  // on a new connection (a NAT that forgot the old one), not more: each try
  // costs a whole time-out.
  TimedOut,
};

[[nodiscard]] Transience transience(const Transfer& transfer, const CurlFailure& curl);

}  // namespace quellan
