// The site a launcher serves: its base URL as text, fixed at start, and the
// names derived from it. Only from_text makes a site, so no site URL ever ends
// in "/"; every other text is kept as given (nothing is parsed, escaped or
// checked). Pure value type, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
  // "_" and nothing else changed. It names the site's directory below
  // "sites"; "/" and "\" in it make nested directories.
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

}  // namespace quellan
