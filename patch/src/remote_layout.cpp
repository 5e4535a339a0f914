#include "patch/src/remote_layout.hpp"

namespace quellan {

std::string full_url(std::string_view base, std::string_view relative_location) {
  return fill_template("{}/{}", {base, relative_location});
}

std::string manifest_location(Platform platform) {
  return fill_template("{}/manifest.json", {platform_name(platform)});
}

std::string chunk_location(std::string_view chunk_id) {
  return fill_template("chunks/{}", {chunk_id});
}

}  // namespace quellan
