#include "patch/src/remote_layout.hpp"

#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {

namespace {

constexpr std::string_view SIGNATURE_SUFFIX = ".sig";

}  // namespace

std::string full_url(std::string_view base, std::string_view relative_location) {
  std::string url(base);
  url += '/';
  url += relative_location;
  return url;
}

std::string manifest_location(Platform platform) {
  return std::string(platform_name(platform)) + "/manifest.json";
}

std::string signatures_location(Platform platform) {
  return std::string(platform_name(platform)) + "/signatures";
}

Result<std::string> signature_location(Platform platform, std::string_view manifest_hash) {
  if (!is_chunk_id(manifest_hash)) {
    return EngineError::message("{} is not a manifest hash", {manifest_hash});
  }
  return signatures_location(platform) + "/" + std::string(manifest_hash) +
         std::string(SIGNATURE_SUFFIX);
}

std::optional<std::string_view> signed_manifest_hash(std::string_view file_name) {
  if (!file_name.ends_with(SIGNATURE_SUFFIX)) return std::nullopt;
  const std::string_view hash = file_name.substr(0, file_name.size() - SIGNATURE_SUFFIX.size());
  if (!is_chunk_id(hash)) return std::nullopt;
  return hash;
}

std::string chunk_location(std::string_view chunk_id) {
  return "chunks/" + std::string(chunk_id);
}

}  // namespace quellan
