// Which signatures a site's manifests must carry. A run that requires them
// checks the manifest's signature file (named by the hash of the exact
// downloaded bytes) on those bytes before it parses them, so nothing a
// manifest names is written, started or taken as the new launcher unless one
// of `keys` signed it for this platform and the signature has not expired.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/signature/ed25519.hpp"
#include "patch/src/site.hpp"

namespace quellan {

struct ReleaseTrust {
  // Empty: manifests are taken without a signature.
  std::vector<PublicKey> keys;
  // A signed release first released before this (seconds since 1970, UTC)
  // may still update the game, but never replaces the launcher: a launcher
  // built at that time never goes back to one that was released before it.
  std::int64_t launcher_floor = 0;
  // The lowest release number installed while the site's release record
  // (release_record.hpp) is missing or unreadable.
  std::uint64_t oldest_release = 0;

  [[nodiscard]] bool required() const { return !keys.empty(); }

  // Manifests taken as they come, for sites no key is known for.
  [[nodiscard]] static ReleaseTrust none() { return {}; }
};

// The build's release keys (RELEASE_KEYS) and floors (RELEASE_FLOOR,
// OLDEST_RELEASE) for the default site; none for any other site. Fails only when the build setting
// holds something other than public keys, which the build already refuses.
[[nodiscard]] Result<ReleaseTrust> release_trust(const Site& site);

// What release_trust gives when the build's settings are `keys_text` (public
// keys separated by one or more spaces, in their order), `floor` and
// `oldest_release`: for the default site those keys and floors, for any
// other site none whatever the text says. Fails with parse_public_key's
// error for the first word that is not a public key.
[[nodiscard]] Result<ReleaseTrust> release_trust_from(const Site& site, std::string_view keys_text,
                                                      std::int64_t floor, std::uint64_t oldest_release = 0);

}  // namespace quellan
