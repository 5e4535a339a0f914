#include "patch/src/remote_layout.hpp"

namespace quellan {

std::string full_url(std::string_view base, std::string_view relative_location) {
  std::string url(base);
  url += '/';
  url += relative_location;
  return url;
}

std::string manifest_location(Platform platform) {
  return std::string(platform_name(platform)) + "/manifest.json";
}

std::string signature_location(Platform platform) {
  return manifest_location(platform) + ".sig";
}

std::string chunk_location(std::string_view chunk_id) {
  return "chunks/" + std::string(chunk_id);
}

}  // namespace quellan
