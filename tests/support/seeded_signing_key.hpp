// Ed25519 keys for tests that need the same key on every run: a PKCS#8 PEM
// built from a chosen 32-byte seed (RFC 8410's fixed DER head, then the
// seed), and the PrivateKey it holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "patch/src/signature/ed25519.hpp"

namespace quellan::testing {

// The PKCS#8 PEM text of the Ed25519 key with this seed.
[[nodiscard]] std::string ed25519_pem_from_seed(std::span<const std::uint8_t, 32> seed);

// The Ed25519 key whose seed is 32 bytes drawn from seeded_bytes(32, seed).
[[nodiscard]] PrivateKey seeded_signing_key(std::uint64_t seed);

}  // namespace quellan::testing
