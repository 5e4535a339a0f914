#include "patch/src/signature/ed25519.hpp"

#include <limits>
#include <memory>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "patch/src/signature/base64.hpp"

namespace quellan {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

Pkey private_pkey(const std::array<std::uint8_t, 32>& seed) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

EngineError libcrypto_failure(std::string_view what) {
  return EngineError::message("libcrypto could not {}", {what});
}

// libcrypto's own callback, taken when none is given, asks for the passphrase
// of an encrypted key on the terminal, or reads it from standard input when
// there is no terminal: a key is only ever read unencrypted, so this one
// refuses at once.
int refuse_passphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) { return -1; }

constexpr std::string_view NOT_A_PRIVATE_KEY = "not an Ed25519 private key (PKCS#8 PEM)";

}  // namespace

Result<PrivateKey> PrivateKey::generate() {
  std::array<std::uint8_t, 32> seed{};
  if (RAND_priv_bytes(seed.data(), static_cast<int>(seed.size())) != 1) {
    return libcrypto_failure("draw a random key");
  }
  PrivateKey key(seed);
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

Result<PrivateKey> PrivateKey::from_pem(std::string_view pem) {
  // BIO_new_mem_buf takes an int and reads a negative length as "up to a
  // NUL", which a text past INT_MAX bytes would wrap to.
  if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return EngineError::message(NOT_A_PRIVATE_KEY);
  }
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return EngineError::message(NOT_A_PRIVATE_KEY);
  Pkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, refuse_passphrase, nullptr));
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
    return EngineError::message(NOT_A_PRIVATE_KEY);
  }
  std::array<std::uint8_t, 32> seed{};
  std::size_t length = seed.size();
  if (EVP_PKEY_get_raw_private_key(pkey.get(), seed.data(), &length) != 1 || length != seed.size()) {
    return EngineError::message(NOT_A_PRIVATE_KEY);
  }
  PrivateKey key(seed);
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

PrivateKey::PrivateKey(PrivateKey&& other) noexcept : seed_(other.seed_) {
  OPENSSL_cleanse(other.seed_.data(), other.seed_.size());
}

PrivateKey& PrivateKey::operator=(PrivateKey&& other) noexcept {
  if (this != &other) {
    seed_ = other.seed_;
    OPENSSL_cleanse(other.seed_.data(), other.seed_.size());
  }
  return *this;
}

PrivateKey::~PrivateKey() { OPENSSL_cleanse(seed_.data(), seed_.size()); }

Result<std::string> PrivateKey::to_pem() const {
  const Pkey pkey = private_pkey(seed_);
  Bio bio(BIO_new(BIO_s_mem()));
  if (!pkey || !bio ||
      PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return libcrypto_failure("write the key");
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  std::string pem(data, static_cast<std::size_t>(length));
  OPENSSL_cleanse(data, static_cast<std::size_t>(length));
  return pem;
}

Result<PublicKey> PrivateKey::public_key() const {
  PublicKey key;
  const Pkey pkey = private_pkey(seed_);
  std::size_t length = key.bytes.size();
  if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), key.bytes.data(), &length) != 1 ||
      length != key.bytes.size()) {
    return libcrypto_failure("derive the public key");
  }
  return key;
}

Result<Signature> PrivateKey::sign(std::span<const std::uint8_t> message) const {
  Signature signature{};
  const Pkey pkey = private_pkey(seed_);
  MdCtx context(EVP_MD_CTX_new());
  std::size_t length = signature.size();
  if (!pkey || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
      length != signature.size()) {
    return libcrypto_failure("sign");
  }
  return signature;
}

bool verify_signature(const PublicKey& key, std::span<const std::uint8_t> message,
                      const Signature& signature) {
  const Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
  MdCtx context(EVP_MD_CTX_new());
  return pkey && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

std::string public_key_text(const PublicKey& key) {
  return std::string(PUBLIC_KEY_PREFIX) + base64_encode(key.bytes);
}

Result<PublicKey> parse_public_key(std::string_view text) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (text.starts_with(PUBLIC_KEY_PREFIX)) bytes = base64_decode(text.substr(PUBLIC_KEY_PREFIX.size()));
  PublicKey key;
  if (!bytes || bytes->size() != key.bytes.size()) {
    return EngineError::message("{} is not an Ed25519 public key (ed25519:BASE64)", {text});
  }
  std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
  return key;
}

}  // namespace quellan
