// The site a launcher serves: its base URL as text, fixed at start, and the
// names derived from it. Only from_text makes a site, so no site URL ever ends
// in "/"; every other text is kept as given (nothing is parsed, escaped or
// checked). Pure value type, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "patch/src/error.hpp"

namespace quellan {

class Site {
 public:
  // The site at `text` with every trailing "/" removed (all of them: "///"
  // gives ""). Nothing else changes; it need not even be a URL.
  [[nodiscard]] static Site from_text(std::string_view text);

  // The product's default site, DEFAULT_SITE unchanged.
  [[nodiscard]] static Site default_site();

  // The site URL, as the game's addresses and the messages quote it.
  [[nodiscard]] const std::string& url() const { return url_; }

  // What follows the first "://", or the whole URL when it has none. Port,
  // user, path, query and letter case are kept. A view into this site.
  [[nodiscard]] std::string_view host() const;

  // Absent for the default site; otherwise host() with every ":" replaced by
  // "_", every "/", "\" and "%" written "%2F", "%5C" and "%25", and nothing
  // else changed ("127.0.0.1:8080/beta" gives "127.0.0.1_8080%2Fbeta"). It
  // names the site's one directory directly below "sites": it holds no
  // separator, so no site's directory lies inside another's.
  [[nodiscard]] std::optional<std::string> key() const;

  // True only for a URL byte-for-byte equal to DEFAULT_SITE: another letter
  // case or an added path is another site.
  [[nodiscard]] bool is_default() const;

  // "{url}/download": everything the launcher reads lies below it. It never
  // ends in "/", since the URL does not.
  [[nodiscard]] std::string download_base() const;

  friend bool operator==(const Site&, const Site&) = default;

 private:
  explicit Site(std::string url) : url_(std::move(url)) {}

  std::string url_;
};

// Whether `site` may be used at all. Its URL is quoted in messages, names the
// install folder and goes onto the game's command line, where every local
// user can read it, so it must carry nothing secret. Refused, in this order,
// without repeating any of the URL:
//   user information, an "@" anywhere before the host ends (at the first
//   "/", "?" or "#" after the "://", or after the start when there is none):
//     "the site URL must not hold a user name or password (\"@\" before the host)"
//   any "?":  "the site URL must not hold a query (\"?\")"
//   any "#":  "the site URL must not hold a fragment (\"#\")"
// An "@" in the path ("https://host/a@b") is no user information and is
// accepted. Every install of a site checks this first (install_dirs).
[[nodiscard]] Result<void> check_site_url(const Site& site);

}  // namespace quellan
