// Arbitrary bytes into parse_signature_file and check_manifest_signature. An
// accepted file has one text: its statement written again gives the signed
// bytes it holds, and with its signature line the whole input. A refused one
// names a line of the input (or the one just after it). The check, against a
// fixed manifest and the key the seed corpus was signed with, never crashes,
// and what it accepts is exactly what it was asked about.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/signature/base64.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The manifest the seed corpus signs, and its signing key's public half
// (seed: the 32 bytes "quellan fuzz corpus signing key!").
constexpr std::string_view MANIFEST = "quellan fuzz manifest\n";
constexpr std::string_view TRUSTED_KEY = "ed25519:/Fd3fSG8+ayG/isg9dcZ7nWJ+7oXJf5ZtGsEMTp6HBc=";
constexpr std::string_view NOW = "2028-06-01T00:00:00Z";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "malformed at line N: …" naming a line the input has: 1 <= N <= (its line
// ends) + 1, the last for a line cut short or text after the signature.
void check_malformed(std::string_view text, const quellan::EngineError& error) {
  check(error.links().size() == 1);
  const std::string& message = error.links().front();
  constexpr std::string_view PREFIX = "malformed at line ";
  check(message.starts_with(PREFIX));
  const unsigned long long line = std::strtoull(message.c_str() + PREFIX.size(), nullptr, 10);
  const auto line_ends = static_cast<unsigned long long>(std::count(text.begin(), text.end(), '\n'));
  check(line >= 1 && line <= line_ends + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<quellan::PublicKey> trusted = {quellan::parse_public_key(TRUSTED_KEY).value()};
  static const std::int64_t now = quellan::parse_utc(NOW).value();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quellan::Result<quellan::SignatureFile> file = quellan::parse_signature_file(text);
  const quellan::Result<quellan::SignedStatement> checked = quellan::check_manifest_signature(
      bytes_of(MANIFEST), text, quellan::Platform::LinuxX86_64, trusted, now);
  if (!file.ok()) {
    check_malformed(text, file.error());
    check(!checked.ok());
    check(checked.error().links() == file.error().links());
    return 0;
  }
  // A file of the first format reads without a release; only the current
  // format is written.
  if (file->statement.release != 0) check(quellan::statement_text(file->statement) == file->statement_text);
  check(text == file->statement_text + "signature: " + quellan::base64_encode(file->signature) + "\n");
  if (checked.ok()) {
    check(checked->key == trusted.front());
    check(checked->platform == quellan::Platform::LinuxX86_64);
    check(checked->manifest_hash == quellan::chunk_id(bytes_of(MANIFEST)));
    check(!checked->expires_at || *checked->expires_at > now);
    check(quellan::verify_signature(checked->key, bytes_of(file->statement_text), file->signature));
  } else {
    check(checked.error().links().size() == 1);
  }
  return 0;
}
