// The last steps of making a manifest a site's current release, shared by
// publish and promote: the finished manifest checked and written out as
// bytes, then numbered, signed, and put in place in the one order that keeps
// a site consistent when it stops at any step: signature (named by the
// manifest's hash, so it vouches for nothing served yet), a copy of the
// manifest being replaced (release_history.hpp), the manifest itself (the
// step that makes the release live), and last its number. The caller holds
// the site's lock, and every chunk the manifest names is on stable storage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/platform.hpp"
#include "release_signing.hpp"

namespace quellan::site {

// `manifest` as the bytes a site serves. Fails with check_acceptance's
// "cannot {action} for {platform}: ...", with "the manifest for {platform}
// would be {n} bytes, more than the {limit} a launcher reads", or with "the
// manifest written for {platform} does not read back as written".
[[nodiscard]] Result<std::string> manifest_document(const Manifest& manifest, Platform platform,
                                                    std::string_view action);

struct PlacedRelease {
  std::filesystem::path manifest;      // where the manifest went
  std::string manifest_hash;           // BLAKE3 of its bytes (its signature's name)
  std::uint64_t release = 0;           // its number (next_release)
  bool same_as_current = false;        // the current manifest's bytes again
  std::filesystem::path kept_release;  // the replaced manifest's copy, or empty
  std::filesystem::path signature;     // its signature, if signed
  std::string signature_expiry;        // "expires at ..." or "never expires", if signed
};

// Makes `document` the platform's current manifest, signed with `signing`
// when given. It takes the next release number, or the current one when it
// is the current manifest's bytes again (which then keep their release
// time). Signs before anything is written, so a key libcrypto cannot use
// leaves the site as it was. Failures carry the path and the system's text.
[[nodiscard]] Result<PlacedRelease> place_release(const std::filesystem::path& site, Platform platform,
                                                  std::string_view document,
                                                  const ReleaseSigning* signing);

}  // namespace quellan::site
