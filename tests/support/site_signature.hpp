// Signs a test site's manifest as a studio's release machine would: the
// signature file of ROOT/download/{current platform}/manifest.json, named by
// the manifest's hash, with the statement's fields chosen by the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "patch/src/platform.hpp"
#include "patch/src/signature/ed25519.hpp"

namespace quellan::testing {

struct SigningChoices {
  Platform platform = CURRENT_PLATFORM;  // the platform the statement names
  std::optional<std::int64_t> signed_at;  // default: now
  std::optional<std::int64_t> expires_at;  // default: never
  std::uint64_t release = 1;
  std::optional<std::int64_t> released_at;  // default: the signing time
};

// Writes the signature of the manifest now at ROOT, by `key`, where
// signature_file(root) says.
void sign_site(const std::filesystem::path& root, const PrivateKey& key,
               const SigningChoices& choices = {});

// Where the signature of the manifest now at ROOT lies (whether it is
// there or not), and the path a launcher requests it at:
// "/download/{platform}/signatures/{manifest hash}.sig".
[[nodiscard]] std::filesystem::path signature_file(const std::filesystem::path& root);
[[nodiscard]] std::string signature_request_path(const std::filesystem::path& root);
[[nodiscard]] std::filesystem::path manifest_file(const std::filesystem::path& root);

// A new key; fails the test when libcrypto cannot make one.
[[nodiscard]] PrivateKey new_key();

}  // namespace quellan::testing
