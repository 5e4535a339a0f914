#include "patch/src/signature/ed25519.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/signature/base64.hpp"
#include "seeded_bytes.hpp"
#include "seeded_signing_key.hpp"

namespace quellan {
namespace {

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string pem_from_seed(const std::vector<std::uint8_t>& seed) {
  return testing::ed25519_pem_from_seed(std::span<const std::uint8_t, 32>(seed.data(), 32));
}

PrivateKey generated_key() {
  auto key = PrivateKey::generate();
  EXPECT_TRUE(key.ok());
  return std::move(key).value();
}

std::string message_of(const EngineError& error) { return render_error(error); }

TEST(Ed25519, GeneratedKeySignsAndVerifies) {
  const PrivateKey key = generated_key();
  const auto public_key = key.public_key();
  ASSERT_TRUE(public_key.ok());
  for (const std::size_t length : {0u, 1u, 64u, 1000u}) {
    SCOPED_TRACE(length);
    const std::vector<std::uint8_t> message = testing::seeded_bytes(length, 0xed + length);
    const auto signature = key.sign(message);
    ASSERT_TRUE(signature.ok());
    EXPECT_TRUE(verify_signature(*public_key, message, *signature));
    // Ed25519 is deterministic: the same key and message, the same signature.
    EXPECT_EQ(key.sign(message).value(), *signature);
  }
}

TEST(Ed25519, TwoGeneratedKeysDiffer) {
  EXPECT_NE(generated_key().public_key().value(), generated_key().public_key().value());
}

TEST(Ed25519, VerificationFailsForAnyFlippedBit) {
  const PrivateKey key = generated_key();
  const PublicKey public_key = key.public_key().value();
  const std::vector<std::uint8_t> message = testing::seeded_bytes(40, 0xf11b);
  const Signature signature = key.sign(message).value();

  for (std::size_t bit = 0; bit < message.size() * 8; ++bit) {
    std::vector<std::uint8_t> changed = message;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify_signature(public_key, changed, signature)) << "message bit " << bit;
  }
  for (std::size_t bit = 0; bit < signature.size() * 8; ++bit) {
    Signature changed = signature;
    changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify_signature(public_key, message, changed)) << "signature bit " << bit;
  }
  for (std::size_t bit = 0; bit < public_key.bytes.size() * 8; ++bit) {
    PublicKey changed = public_key;
    changed.bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(verify_signature(changed, message, signature)) << "key bit " << bit;
  }
}

TEST(Ed25519, RefusesASignatureMadeMalleableByAddingTheGroupOrder) {
  // S + L is the same scalar modulo L; a verifier that accepts it would give
  // one statement two valid signatures.
  constexpr std::uint8_t GROUP_ORDER[32] = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  const PrivateKey key = generated_key();
  const std::vector<std::uint8_t> message = testing::seeded_bytes(32, 0x3a11);
  const Signature signature = key.sign(message).value();
  Signature shifted = signature;
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = shifted[32 + i] + GROUP_ORDER[i] + carry;
    shifted[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);  // S < L < 2^253, so S + L fits in 32 bytes
  EXPECT_FALSE(verify_signature(key.public_key().value(), message, shifted));
}

TEST(Ed25519, MatchesRfc8032Vectors) {
  struct Row {
    std::string_view secret;
    std::string_view public_key;
    std::string_view message;
    std::string_view signature;
  };
  constexpr Row ROWS[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
       "b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
       "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.secret);
    const auto key = PrivateKey::from_pem(pem_from_seed(from_hex(row.secret)));
    ASSERT_TRUE(key.ok()) << message_of(key.error());
    const PublicKey public_key = key->public_key().value();
    EXPECT_EQ(std::vector<std::uint8_t>(public_key.bytes.begin(), public_key.bytes.end()),
              from_hex(row.public_key));
    const std::vector<std::uint8_t> message = from_hex(row.message);
    const Signature signature = key->sign(message).value();
    EXPECT_EQ(std::vector<std::uint8_t>(signature.begin(), signature.end()), from_hex(row.signature));
    EXPECT_TRUE(verify_signature(public_key, message, signature));
  }
}

TEST(Ed25519, PemRoundTripKeepsTheKey) {
  const PrivateKey key = generated_key();
  const auto pem = key.to_pem();
  ASSERT_TRUE(pem.ok());
  EXPECT_TRUE(pem->starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_TRUE(pem->ends_with("-----END PRIVATE KEY-----\n"));
  const auto back = PrivateKey::from_pem(*pem);
  ASSERT_TRUE(back.ok()) << message_of(back.error());
  EXPECT_EQ(back->public_key().value(), key.public_key().value());
  EXPECT_EQ(back->to_pem().value(), *pem);
  const std::vector<std::uint8_t> message = testing::seeded_bytes(100, 0x9e);
  EXPECT_EQ(back->sign(message).value(), key.sign(message).value());
}

TEST(Ed25519, MovedKeyKeepsItsKey) {
  PrivateKey key = generated_key();
  const PublicKey public_key = key.public_key().value();
  PrivateKey moved(std::move(key));
  EXPECT_EQ(moved.public_key().value(), public_key);
  PrivateKey assigned = generated_key();
  assigned = std::move(moved);
  EXPECT_EQ(assigned.public_key().value(), public_key);
}

TEST(Ed25519PublicKeyText, RoundTrips) {
  const PublicKey key = generated_key().public_key().value();
  const std::string text = public_key_text(key);
  EXPECT_TRUE(text.starts_with("ed25519:"));
  EXPECT_EQ(text.size(), 8u + 44u);
  const auto back = parse_public_key(text);
  ASSERT_TRUE(back.ok()) << message_of(back.error());
  EXPECT_EQ(*back, key);
}

TEST(Ed25519PublicKeyText, MatchesTheRfc8032Key) {
  PublicKey key;
  const std::vector<std::uint8_t> bytes =
      from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
  EXPECT_EQ(public_key_text(key), "ed25519:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
  EXPECT_EQ(parse_public_key("ed25519:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=").value(), key);
}

TEST(Ed25519PublicKeyText, RefusesOtherTexts) {
  const std::string base64 = base64_encode(testing::seeded_bytes(32, 0x7e));
  struct Row {
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {base64, base64 + " is not an Ed25519 public key (ed25519:BASE64)"},
      {"ED25519:" + base64, "ED25519:" + base64 + " is not an Ed25519 public key (ed25519:BASE64)"},
      {"ed25519 " + base64, "ed25519 " + base64 + " is not an Ed25519 public key (ed25519:BASE64)"},
      {"ed448:" + base64, "ed448:" + base64 + " is not an Ed25519 public key (ed25519:BASE64)"},
      {"ed25519:", "ed25519: is not an Ed25519 public key (ed25519:BASE64)"},
      {"", " is not an Ed25519 public key (ed25519:BASE64)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto key = parse_public_key(row.text);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(message_of(key.error()), row.message);
  }
}

TEST(Ed25519PublicKeyText, RefusesOtherLengthsAndEncodings) {
  const std::string valid = "ed25519:" + base64_encode(testing::seeded_bytes(32, 0x7e));
  std::string bad_character = valid;
  bad_character[20] = '*';
  struct Row {
    std::string why;
    std::string text;
    std::string shown;  // the text as the message shows it
  };
  const Row rows[] = {
      {"31 bytes", "ed25519:" + base64_encode(testing::seeded_bytes(31, 0x31)), ""},
      {"33 bytes", "ed25519:" + base64_encode(testing::seeded_bytes(33, 0x33)), ""},
      {"64 bytes", "ed25519:" + base64_encode(testing::seeded_bytes(64, 0x64)), ""},
      {"character outside base64", bad_character, ""},
      {"padding removed", valid.substr(0, valid.size() - 1), ""},
      {"trailing line feed", valid + "\n", valid + "\\n"},
      {"trailing carriage return and line feed", valid + "\r\n", valid + "\\r\\n"},
      {"trailing space", valid + " ", ""},
      {"leading space", " " + valid, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const auto key = parse_public_key(row.text);
    ASSERT_FALSE(key.ok());
    const std::string shown = row.shown.empty() ? row.text : row.shown;
    EXPECT_EQ(message_of(key.error()), shown + " is not an Ed25519 public key (ed25519:BASE64)");
  }
}

}  // namespace
}  // namespace quellan
