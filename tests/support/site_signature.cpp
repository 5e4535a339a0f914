#include "site_signature.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "test_site.hpp"

namespace quellan::testing {

std::filesystem::path manifest_file(const std::filesystem::path& root) {
  return root / "download" / manifest_location(CURRENT_PLATFORM);
}

namespace {

// "{platform}/signatures/{hash}.sig" of the manifest now at ROOT.
std::string signature_location_of(const std::filesystem::path& root) {
  const Result<std::string> location =
      signature_location(CURRENT_PLATFORM, chunk_id(read_file(manifest_file(root))));
  if (!location) {
    ADD_FAILURE() << render_error(location.error());
    std::abort();
  }
  return *location;
}

}  // namespace

std::filesystem::path signature_file(const std::filesystem::path& root) {
  return root / "download" / signature_location_of(root);
}

std::string signature_request_path(const std::filesystem::path& root) {
  return "/download/" + signature_location_of(root);
}

void sign_site(const std::filesystem::path& root, const PrivateKey& key, const SigningChoices& choices) {
  const Bytes manifest = read_file(manifest_file(root));
  const std::int64_t signed_at = choices.signed_at.value_or(utc_now());
  auto text = sign_manifest(key, manifest, choices.platform,
                            {choices.release, choices.released_at.value_or(signed_at), signed_at,
                             choices.expires_at});
  ASSERT_TRUE(text.ok()) << render_error(text.error());
  write_file(signature_file(root), Bytes(text->begin(), text->end()));
}

PrivateKey new_key() {
  auto key = PrivateKey::generate();
  if (!key) {
    ADD_FAILURE() << render_error(key.error());
    std::abort();
  }
  return std::move(key).value();
}

}  // namespace quellan::testing
