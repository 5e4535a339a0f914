// Ed25519 keys and signatures: libcrypto's implementation (OpenSSL 3), in the
// one unit that talks to it. A public key as text is "ed25519:" followed by
// the base64 of its 32 bytes, the form the release-key settings and
// `--trusted-key` take. A private key is held as its 32-byte seed, kept in
// memory only as long as its owner lives and wiped when it goes; on disk it
// is a PKCS#8 PEM file ("-----BEGIN PRIVATE KEY-----"), as OpenSSL writes it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"

namespace quellan {

inline constexpr std::string_view PUBLIC_KEY_PREFIX = "ed25519:";

struct PublicKey {
  std::array<std::uint8_t, 32> bytes{};
  friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

using Signature = std::array<std::uint8_t, 64>;

class PrivateKey {
 public:
  // A new key from the operating system's random source.
  [[nodiscard]] static Result<PrivateKey> generate();
  // The key in a PKCS#8 PEM text; fails with "not an Ed25519 private key
  // (PKCS#8 PEM)" on anything else, an encrypted key included (no passphrase
  // is ever asked for).
  [[nodiscard]] static Result<PrivateKey> from_pem(std::string_view pem);

  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;
  PrivateKey(PrivateKey&& other) noexcept;
  PrivateKey& operator=(PrivateKey&& other) noexcept;
  ~PrivateKey();

  // Each fails only when libcrypto does, with "libcrypto could not {what}".
  [[nodiscard]] Result<std::string> to_pem() const;
  [[nodiscard]] Result<PublicKey> public_key() const;
  [[nodiscard]] Result<Signature> sign(std::span<const std::uint8_t> message) const;

 private:
  explicit PrivateKey(const std::array<std::uint8_t, 32>& seed) : seed_(seed) {}
  std::array<std::uint8_t, 32> seed_{};
};

// True when `signature` is `key`'s signature of exactly `message`.
[[nodiscard]] bool verify_signature(const PublicKey& key, std::span<const std::uint8_t> message,
                                    const Signature& signature);

// "ed25519:" and the base64 of the key's bytes.
[[nodiscard]] std::string public_key_text(const PublicKey& key);

// The key a text of that form names, or the error "{text} is not an Ed25519
// public key (ed25519:BASE64)".
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view text);

}  // namespace quellan
