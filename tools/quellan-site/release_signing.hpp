// Signing a site's manifests with the studio's release key, shared by
// `publish --signing-key` and `sign`: the --expires-in option, the signature
// file for a manifest's exact bytes, and its one writer, which names it by
// those bytes' hash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"
#include "patch/src/signature/ed25519.hpp"

namespace quellan::site {

// The longest a signature may be given to live: ten years. A release key
// outlives no launcher that long, and a typo (days taken for seconds) is
// caught.
inline constexpr std::uint64_t MAX_EXPIRY_DAYS = 3650;

struct ReleaseSigning {
  PrivateKey key;
  std::optional<std::int64_t> valid_for;  // seconds after signing; none: never expires
};

// The seconds `--expires-in DAYS` names, nothing when the option was not
// given, or the usage problem "--expires-in must be a whole number of days
// from 1 to 3650".
[[nodiscard]] Result<std::optional<std::int64_t>> parse_expires_in(std::optional<std::string_view> days);

// The signature file of `manifest` for `platform`, signed at `now`.
[[nodiscard]] Result<std::string> sign_release(const ReleaseSigning& signing,
                                               std::span<const std::uint8_t> manifest,
                                               Platform platform, std::int64_t now);

// When a signature signed at `now` stops being valid: "expires at
// 2027-01-16T10:20:30Z" or "never expires".
[[nodiscard]] std::string expiry_text(const ReleaseSigning& signing, std::int64_t now);

// Writes `signature`, made for the manifest bytes `manifest`, as
// SITE/download/{platform}/signatures/{their hash}.sig through write_atomic
// (the folder made when missing) and returns that path. A signature already
// there, of the same manifest, is replaced whole: a reader gets the old file
// or the new one. Fails with "cannot create {folder}: {system's text}" or
// "cannot write {path}: {system's text}".
[[nodiscard]] Result<std::filesystem::path> write_signature(const std::filesystem::path& site,
                                                            Platform platform,
                                                            std::span<const std::uint8_t> manifest,
                                                            std::string_view signature);

}  // namespace quellan::site
