/*
 * Derives test URLs from the build's default site by editing the text after "://".
 */
#include "default_site_names.hpp"

#include <cctype>

#include "quellan/build_settings.hpp"

namespace quellan::testing {

std::string default_site() { return std::string(DEFAULT_SITE); }

std::string default_host() {
  const std::string url = default_site();
  // The 3 steps over "://" itself.
  return url.substr(url.find("://") + 3);
}

std::string default_site_in_other_case() {
  std::string url = default_site();
  for (std::size_t i = url.find("://") + 3; i < url.size(); ++i) {
    if (std::islower(static_cast<unsigned char>(url[i]))) {
      url[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(url[i])));
      // Stops after one letter: a host "abc.org" would become "Abc.org".
      break;
    }
  }
  return url;
}

}  // namespace quellan::testing
