// Signing a site's manifests with the studio's release key, shared by
// `publish --signing-key` and `sign`: the --expires-in and --no-expiry
// options, the signature file for a manifest's exact bytes, and its one
// writer, which names it by those bytes' hash.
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
#include "patch/src/signature/manifest_signature.hpp"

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

// What the expiry options given together say, as a usage problem or nothing:
// "--expires-in and --no-expiry exclude each other", and, when `required`
// (a new signature is made), "{command} --signing-key needs --expires-in
// DAYS, or --no-expiry for a signature that never expires": a signature
// that never expires lets a mirror serve its release for ever, so it is
// chosen in so many words.
[[nodiscard]] std::optional<std::string> expiry_options_problem(std::string_view command,
                                                                bool expires_in, bool no_expiry,
                                                                bool required);

// The same for a command that signs only when given --signing-key (publish,
// promote): first "--expires-in needs --signing-key" (or "--no-expiry …")
// without a key, then expiry_options_problem with a key required.
[[nodiscard]] std::optional<std::string> signing_options_problem(std::string_view command, bool has_key,
                                                                 bool expires_in, bool no_expiry);

// When a signature made at `now` expires, or nothing.
[[nodiscard]] std::optional<std::int64_t> expires_at(const ReleaseSigning& signing, std::int64_t now);

// The signature file of `manifest` for `platform` as release `release` first
// signed at `released_at`, signed at `now`.
[[nodiscard]] Result<std::string> sign_release(const ReleaseSigning& signing,
                                               std::span<const std::uint8_t> manifest,
                                               Platform platform, std::uint64_t release,
                                               std::int64_t released_at, std::int64_t now);

// "expires at 2027-01-16T10:20:30Z" or "never expires".
[[nodiscard]] std::string expiry_text(std::optional<std::int64_t> expires_at);

// The signature file the site holds for the manifest bytes `manifest`, read
// and parsed (not checked), or nothing when there is none or it does not
// parse. Errors: "cannot read {path}: ...".
[[nodiscard]] Result<std::optional<SignatureFile>> read_signature(const std::filesystem::path& site,
                                                                  Platform platform,
                                                                  std::span<const std::uint8_t> manifest);

// Whether the platform's current manifest has a signature file: a site
// whose players may demand signatures. False when there is no manifest.
// Errors: "cannot read {path}: ...".
[[nodiscard]] Result<bool> current_manifest_is_signed(const std::filesystem::path& site,
                                                      Platform platform);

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
