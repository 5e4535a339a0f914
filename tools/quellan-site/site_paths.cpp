/*
 * Builds paths by joining relative locations onto SITE/download, without touching the disk, so a
 * returned path need not exist.
 */
#include "site_paths.hpp"

#include <algorithm>
#include <string>

#include "patch/src/remote_layout.hpp"

namespace quellan::site {

std::filesystem::path download_dir(const std::filesystem::path& site) { return site / "download"; }

// The folder name here must match the one chunk_location puts before an id, or the store and its
// chunk files would part ways.
std::filesystem::path chunk_store_dir(const std::filesystem::path& site) {
  return download_dir(site) / "chunks";
}

std::filesystem::path chunk_file(const std::filesystem::path& site, std::string_view id) {
  // The web location and the disk location are the same relative text.
  return download_dir(site) / chunk_location(id);
}

std::filesystem::path manifest_file(const std::filesystem::path& site, Platform platform) {
  return download_dir(site) / manifest_location(platform);
}

// Derived from the manifest's own path, so the copies stay beside it wherever manifest_location
// puts it.
std::filesystem::path release_dir(const std::filesystem::path& site, Platform platform) {
  return manifest_file(site, platform).parent_path() / "releases";
}

std::filesystem::path signature_dir(const std::filesystem::path& site, Platform platform) {
  return download_dir(site) / signatures_location(platform);
}

Result<std::filesystem::path> signature_file(const std::filesystem::path& site, Platform platform,
                                             std::string_view manifest_hash) {
  // signature_location checks the hash before it becomes part of a file name, whereas chunk_file
  // relies on its caller for that.
  Result<std::string> location = signature_location(platform, manifest_hash);
  if (!location) return std::move(location).error();
  return download_dir(site) / *location;
}

}  // namespace quellan::site
