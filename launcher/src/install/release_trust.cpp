#include "install/release_trust.hpp"

#include <string_view>

#include "quellan/build_settings.hpp"

namespace quellan {

Result<ReleaseTrust> release_trust(const Site& site) {
  ReleaseTrust trust;
  if (!site.is_default()) return trust;
  trust.launcher_floor = RELEASE_FLOOR;
  std::string_view keys = RELEASE_KEYS;
  while (!keys.empty()) {
    const std::size_t end = keys.find(' ');
    const std::string_view text = keys.substr(0, end);
    if (!text.empty()) {
      auto key = parse_public_key(text);
      if (!key) return std::move(key).error();
      trust.keys.push_back(*key);
    }
    keys.remove_prefix(end == std::string_view::npos ? keys.size() : end + 1);
  }
  return trust;
}

}  // namespace quellan
