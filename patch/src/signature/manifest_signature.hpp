// The signature a site publishes for each manifest ("{platform}/signatures/
// {manifest hash}.sig", remote_layout.hpp): a statement by the studio's
// release key that binds the manifest's exact bytes (by their BLAKE3 hash),
// the platform, the release's number and time, the time of signing and, when
// asked, an expiry. The file is UTF-8 text, every line ended by "\n":
//
//   quellan manifest signature 2
//   platform: linux-x86_64
//   manifest-blake3: <the manifest's 64-character BLAKE3 hash>
//   release: 7                              (1 or more; grows with each publish)
//   released-at: 2026-12-17T10:20:30Z       (when the release was first signed)
//   signed-at: 2026-12-18T09:00:00Z         (this signature; a renewal moves it)
//   expires-at: 2027-01-16T10:20:30Z        ("never" when it does not expire)
//   key: ed25519:<base64 of the signing key's public key>
//   signature: <base64 of the Ed25519 signature>
//
// The signed bytes are every line before "signature:", exactly as they
// stand, their line ends included. A renewal signs the same release again:
// the number and the release time stay, the signing time and the expiry
// change, so a launcher's floors (which look at the number and the release
// time) cannot be passed by renewing an old release.
//
// Files of the first format ("quellan manifest signature 1": no release and
// released-at lines) are still read, so that a site signed before can be
// signed again, with release 0 and the signing time as release time; a
// launcher refuses them. Reading is strict: the lines in this order, nothing
// before, between or after them, and each value in the one form written
// here, so one statement has one text. Pure functions, callable from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"
#include "patch/src/signature/ed25519.hpp"

namespace quellan {

// Times are seconds since 1970-01-01T00:00:00Z.
struct SignedStatement {
  Platform platform = Platform::LinuxX86_64;
  std::string manifest_hash;  // chunk_id of the manifest's bytes
  std::uint64_t release = 0;  // 0 only in a file of the first format
  std::int64_t released_at = 0;
  std::int64_t signed_at = 0;
  std::optional<std::int64_t> expires_at;
  PublicKey key;
};

struct SignatureFile {
  SignedStatement statement;
  std::string statement_text;  // the signed bytes, as the file holds them
  Signature signature{};
};

// How far ahead of the reader's clock a signing time may lie: clocks differ a
// little, but a release signed by a clock set years ahead would otherwise
// stay newer than every release after it.
inline constexpr std::int64_t SIGNING_CLOCK_TOLERANCE = 24 * 60 * 60;

// What a signature states beyond the manifest's bytes and the key.
struct ReleaseStamp {
  std::uint64_t release = 1;
  std::int64_t released_at = 0;
  std::int64_t signed_at = 0;
  std::optional<std::int64_t> expires_at;
};

// A release number in its one written form: decimal digits, no sign, no
// leading zero, at least 1; nothing for anything else. Release records on
// disk hold the same form.
[[nodiscard]] std::optional<std::uint64_t> parse_release_number(std::string_view text);

// The statement's text in the current format: the bytes a signature covers.
[[nodiscard]] std::string statement_text(const SignedStatement& statement);

// The whole signature file for `manifest`, signed by `key` with `stamp`.
// Fails with "release numbers start at 1" for release 0 and "released after
// it was signed" when released_at lies after signed_at; such a file would
// not read back.
[[nodiscard]] Result<std::string> sign_manifest(const PrivateKey& key,
                                                std::span<const std::uint8_t> manifest,
                                                Platform platform, const ReleaseStamp& stamp);

// A signature file's fields. Anything but the layout above fails with
// "malformed at line {}: …" (what that line should hold), naming the first
// line that is wrong; a release time after the signing time is malformed at
// the released-at line.
[[nodiscard]] Result<SignatureFile> parse_signature_file(std::string_view text);

// Whether `signature_file` makes `manifest` a release for `platform` at
// `now`, checked in this order, the first failure being the message:
//   malformed                  "malformed at line {}: …"
//   key not among `trusted`    "signed by {key}, which is not a trusted release key"
//   signature wrong            "not a valid signature by {key}"
//   another platform           "signed for {platform}, not for {platform}"
//   other manifest bytes       "the manifest differs from the one signed"
//   first format               "signed in the first signature format, which
//                               names no release; the site must sign it again"
//   expired (expiry <= now)    "the signature expired at {time}"
//   signed more than a day     "signed at {time}, more than a day ahead of this
//   ahead of now                computer's clock"
// The key is trusted before the signature is checked, and the signature
// before any of its fields is believed.
[[nodiscard]] Result<SignedStatement> check_manifest_signature(
    std::span<const std::uint8_t> manifest, std::string_view signature_file, Platform platform,
    std::span<const PublicKey> trusted, std::int64_t now);

}  // namespace quellan
