#include "patch/src/site.hpp"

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
  std::string key;
  for (const char c : host()) {
    switch (c) {
      case ':': key += '_'; break;
      // Escaped rather than kept, so that a site whose address continues
      // another's gets a folder beside the other's instead of inside it.
      case '/': key += "%2F"; break;
      case '\\': key += "%5C"; break;
      case '%': key += "%25"; break;  // keeps "a/b" and "a%2Fb" apart
      default: key += c;
    }
  }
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
