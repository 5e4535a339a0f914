#include "site_manifests.hpp"

#include <string_view>
#include <system_error>

#include "files/file_reader.hpp"
#include "patch/src/manifest_json.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

Result<Manifest> read_manifest(const std::filesystem::path& path) {
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(path, UINT64_MAX);
  if (!bytes) return std::move(bytes).error().with_context("cannot read " + path.string());
  return add_context(
      parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())),
      [&] { return path.string() + " does not parse"; });
}

}  // namespace

std::vector<SiteManifest> read_site_manifests(const std::filesystem::path& site,
                                              std::optional<Platform> only) {
  std::vector<SiteManifest> manifests;
  for (const Platform platform : ALL_PLATFORMS) {
    if (only && platform != *only) continue;
    SiteManifest entry{platform, manifest_file(site, platform)};
    std::error_code code;
    // An error other than absence (a folder that cannot be read) is reported.
    if (!only && !std::filesystem::exists(entry.path, code) && !code) continue;
    entry.manifest = read_manifest(entry.path);
    manifests.push_back(std::move(entry));
  }
  return manifests;
}

}  // namespace quellan::site
