/*
 * Builds a site's trust from the build settings, which release_trust hands to release_trust_from.
 */
#include "install/release_trust.hpp"

#include <string_view>

#include "quellan/build_settings.hpp"

namespace quellan {

Result<ReleaseTrust> release_trust_from(const Site& site, std::string_view keys_text, std::int64_t floor,
                                        std::uint64_t oldest_release) {
  ReleaseTrust trust;
  // Returns before the text is read, so a malformed key fails only the default site.
  if (!site.is_default()) return trust;
  trust.launcher_floor = floor;
  trust.oldest_release = oldest_release;
  while (!keys_text.empty()) {
    const std::size_t end = keys_text.find(' ');
    const std::string_view text = keys_text.substr(0, end);
    if (!text.empty()) {
      auto key = parse_public_key(text);
      if (!key) return std::move(key).error();
      trust.keys.push_back(*key);
    }
    // Drops the word and one space; a second space in a row yields an empty word, skipped above.
    keys_text.remove_prefix(end == std::string_view::npos ? keys_text.size() : end + 1);
  }
  return trust;
}

Result<ReleaseTrust> release_trust(const Site& site) {
  return release_trust_from(site, RELEASE_KEYS, RELEASE_FLOOR, OLDEST_RELEASE);
}

}  // namespace quellan
