// The signature a site publishes for each manifest ("{platform}/signatures/
// {manifest hash}.sig", remote_layout.hpp): a statement by the studio's
// release key that binds the manifest's exact bytes (by their BLAKE3 hash),
// the platform, the time of signing and, when asked, an expiry. The file is
// UTF-8 text, every line ended by "\n":
//
//   quellan manifest signature 1
//   platform: linux-x86_64
//   manifest-blake3: <the manifest's 64-character BLAKE3 hash>
//   signed-at: 2026-12-17T10:20:30Z
//   expires-at: 2027-01-16T10:20:30Z        ("never" when it does not expire)
//   key: ed25519:<base64 of the signing key's public key>
//   signature: <base64 of the Ed25519 signature>
//
// The signed bytes are the first six lines exactly as they stand, their line
// ends included. Reading is strict: the lines in this order, nothing before,
// between or after them, and each value in the one form written here, so one
// statement has one text. Pure functions, callable from any thread.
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

struct SignedStatement {
  Platform platform = Platform::LinuxX86_64;
  std::string manifest_hash;  // chunk_id of the manifest's bytes
  std::int64_t signed_at = 0;  // seconds since 1970-01-01T00:00:00Z
  std::optional<std::int64_t> expires_at;
  PublicKey key;
};

struct SignatureFile {
  SignedStatement statement;
  std::string statement_text;  // the signed bytes, as the file holds them
  Signature signature{};
};

// The statement's text: the bytes a signature covers.
[[nodiscard]] std::string statement_text(const SignedStatement& statement);

// The whole signature file for `manifest`, signed by `key` at `signed_at`.
[[nodiscard]] Result<std::string> sign_manifest(const PrivateKey& key,
                                                std::span<const std::uint8_t> manifest,
                                                Platform platform, std::int64_t signed_at,
                                                std::optional<std::int64_t> expires_at);

// A signature file's fields. Anything but the layout above fails with
// "malformed at line {}: …" (what that line should hold), naming the first
// line that is wrong.
[[nodiscard]] Result<SignatureFile> parse_signature_file(std::string_view text);

// Whether `signature_file` makes `manifest` a release for `platform` at
// `now`, checked in this order, the first failure being the message:
//   malformed                  "malformed at line {}: …"
//   key not among `trusted`    "signed by {key}, which is not a trusted release key"
//   signature wrong            "not a valid signature by {key}"
//   another platform           "signed for {platform}, not for {platform}"
//   other manifest bytes       "the manifest differs from the one signed"
//   expired (expiry <= now)    "the signature expired at {time}"
// The key is trusted before the signature is checked, and the signature
// before any of its fields is believed.
[[nodiscard]] Result<SignedStatement> check_manifest_signature(
    std::span<const std::uint8_t> manifest, std::string_view signature_file, Platform platform,
    std::span<const PublicKey> trusted, std::int64_t now);

}  // namespace quellan
