#include "seeded_signing_key.hpp"

#include <cstdlib>
#include <vector>

#include "patch/src/signature/base64.hpp"
#include "seeded_bytes.hpp"

namespace quellan::testing {

std::string ed25519_pem_from_seed(std::span<const std::uint8_t, 32> seed) {
  std::vector<std::uint8_t> der = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                   0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
  der.insert(der.end(), seed.begin(), seed.end());
  return "-----BEGIN PRIVATE KEY-----\n" + base64_encode(der) + "\n-----END PRIVATE KEY-----\n";
}

PrivateKey seeded_signing_key(std::uint64_t seed) {
  const std::vector<std::uint8_t> bytes = seeded_bytes(32, seed);
  auto key = PrivateKey::from_pem(ed25519_pem_from_seed(std::span<const std::uint8_t, 32>(bytes.data(), 32)));
  if (!key) std::abort();  // the PEM above is well-formed by construction
  return std::move(key).value();
}

}  // namespace quellan::testing
