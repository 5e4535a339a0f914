#include "signing_key.hpp"

#include <openssl/crypto.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"
#include "key_file_access.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

// A PEM Ed25519 key is about 120 bytes; anything far larger is no key.
constexpr std::uint64_t KEY_FILE_LIMIT = 64 * 1024;

EngineError already_exists(const std::filesystem::path& path) {
  return EngineError::message(
      "{} already exists; keygen never replaces a key file (a lost release key cannot be recovered)",
      {path_text(path)});
}

// Key material is wiped from memory once used.
template <class Bytes>
void wipe(Bytes& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace

Result<PublicKey> create_key_file(const std::filesystem::path& path) {
  // Checked first for the plain message before a key is made; the write
  // below checks again as it puts the file in place.
  std::error_code code;
  if (std::filesystem::symlink_status(path, code).type() != std::filesystem::file_type::not_found) {
    if (code) return os_error(code).with_context("cannot write " + path_text(path));
    return already_exists(path);
  }
  Result<PrivateKey> key = PrivateKey::generate();
  if (!key) return std::move(key).error();
  Result<PublicKey> public_key = key->public_key();
  if (!public_key) return std::move(public_key).error();
  Result<std::string> pem = key->to_pem();
  if (!pem) return std::move(pem).error();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pem->data()),
                                            pem->size());
  Result<void> written =
      write_atomic(path, bytes, FileMode::OwnerOnly, DirectorySync::Now, IfExists::Fail);
  wipe(*pem);
  if (!written) {
    if (is_file_exists_error(written.error())) return already_exists(path);
    return std::move(written).error().with_context("cannot write " + path_text(path));
  }
  return public_key;
}

Result<PrivateKey> load_signing_key(const std::filesystem::path& path) {
  const std::string name = path_text(path);
  // Only a regular file is ever opened: a FIFO or a device would hold the
  // tool up, waiting for a writer.
  std::error_code code;
  if (std::filesystem::exists(path, code) && !std::filesystem::is_regular_file(path, code)) {
    return EngineError::message("signing key {} is not a regular file", {name});
  }
  Result<FileReader> reader = FileReader::open_regular(path);
  if (!reader) return std::move(reader).error().with_context("cannot read signing key " + name);
  if (Result<void> private_file = check_key_file_access(*reader, path); !private_file) {
    return std::move(private_file).error();
  }
  std::vector<std::uint8_t> pem;
  Result<void> read = read_blocks(
      *reader, 4096,
      [&](std::span<const std::uint8_t> block) -> Result<void> {
        pem.insert(pem.end(), block.begin(), block.end());
        return {};
      },
      KEY_FILE_LIMIT + 1);
  if (!read) {
    wipe(pem);
    return std::move(read).error().with_context("cannot read signing key " + name);
  }
  Result<PrivateKey> key =
      pem.size() > KEY_FILE_LIMIT
          ? Result<PrivateKey>(EngineError::message("not an Ed25519 private key (PKCS#8 PEM)"))
          : PrivateKey::from_pem(std::string_view(reinterpret_cast<const char*>(pem.data()), pem.size()));
  wipe(pem);
  if (!key) return std::move(key).error().with_context("signing key " + name);
  return key;
}

}  // namespace quellan::site
