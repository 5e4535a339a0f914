#include "patch/src/site.hpp"

#include <algorithm>
#include <utility>

#include "quellan/build_settings.hpp"

namespace quellan {

Site Site::from_text(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return Site(std::string(text));
}

Site Site::default_site() { return Site(std::string(DEFAULT_SITE)); }

std::string_view Site::host() const {
  const std::string_view url = url_;
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return url;
  return url.substr(separator + 3);
}

std::optional<std::string> Site::key() const {
  if (is_default()) return std::nullopt;
  std::string key(host());
  std::replace(key.begin(), key.end(), ':', '_');
  return key;
}

bool Site::is_default() const { return url_ == DEFAULT_SITE; }

Result<void> check_site_url(const Site& site) {
  const std::string_view url = site.url();
  // Everything up to the end of the host: the scheme, if any, included.
  const std::size_t host_start = url.size() - site.host().size();
  const std::string_view up_to_host = url.substr(0, url.find_first_of("/?#", host_start));
  if (up_to_host.find('@') != std::string_view::npos) {
    return EngineError::message(R"(the site URL must not hold a user name or password ("@" before the host))");
  }
  if (url.find('?') != std::string_view::npos) {
    return EngineError::message(R"(the site URL must not hold a query ("?"))");
  }
  if (url.find('#') != std::string_view::npos) {
    return EngineError::message(R"(the site URL must not hold a fragment ("#"))");
  }
  return {};
}

std::string Site::download_base() const { return url_ + "/download"; }

}  // namespace quellan
