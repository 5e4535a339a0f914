// Fetcher: all network access of an update run. It knows the site's download
// base and owns one HttpClient whose connection pool is shared by every
// thread that fetches through it.
//
// Fetcher also decides when a failed request is asked again (fetch_retry).
//
// One Fetcher serves one run: it is made before the run's threads start and
// lent to them by reference; fetch() may be called from many threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/site.hpp"
#include "install/fetch_retry.hpp"
#include "install/http_client.hpp"

namespace quellan {

class Fetcher {
 public:
  // Fetches below the site's download base, "{site URL}/download". The
  // client's proxy is read from the environment now.
  explicit Fetcher(const Site& site, HttpClientOptions options = {}, RetryPolicy retry = {});

  [[nodiscard]] const std::string& download_base() const { return download_base_; }

  // GETs download_base() + "/" + relative_location (no escaping) and returns
  // the whole body. Fails
  //  - under the context "fetching {URL}" when the request fails before the
  //    response head is accepted: a bad URL, name resolution, connection,
  //    proxy, TLS, redirects, time-out, an over-long head, or a final status
  //    from 400 to 599 ("http status: 404");
  //  - with the client's text alone once the body is being read: the
  //    connection breaks ("io: ..."), bad gzip data, a body over
  //    RESPONSE_BODY_LIMIT bytes, or no data for the stall time-out ("body
  //    data reading stalled").
  // A failure that may pass (a broken connection, 429, 502, 503, 504, a
  // time-out) is first asked again on the calling thread, as RetryPolicy
  // says; the failure reported is the last try's. Nothing of a failed try's
  // body is kept: each try reads the whole body again.
  [[nodiscard]] Result<std::vector<std::uint8_t>> fetch(std::string_view relative_location) const;

 private:
  std::string download_base_;
  HttpClient client_;
  RetryPolicy retry_;
};

}  // namespace quellan
