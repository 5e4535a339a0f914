/*
 * Loads manifests from disk, keeping a failure inside its own entry so that the loop over
 * platforms goes on to the next one. Both public readers fill their entries through read_manifest,
 * which leaves either a parsed manifest or the error that explains its absence.
 */
#include "site_manifests.hpp"

#include <string_view>
#include <system_error>

#include "files/file_reader.hpp"
#include "patch/src/manifest_json.hpp"
#include "site_paths.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

// Reads the manifest of `entry` into it.
void read_manifest(SiteManifest& entry) {
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(entry.path, UINT64_MAX);
  if (!bytes) {
    entry.manifest = std::move(bytes).error().with_context("cannot read " + path_text(entry.path));
    return;
  }
  // Kept even when parsing fails, so bytes can be present beside an error.
  entry.bytes = std::move(bytes).value();
  entry.manifest = add_context(
      parse_manifest(std::string_view(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size())),
      [&] { return path_text(entry.path) + " does not parse"; });
}

}  // namespace

SiteManifest read_site_manifest(Platform platform, const std::filesystem::path& path) {
  SiteManifest entry{platform, path};
  read_manifest(entry);
  return entry;
}

std::vector<SiteManifest> read_site_manifests(const std::filesystem::path& site,
                                              std::optional<Platform> only) {
  std::vector<SiteManifest> manifests;
  for (const Platform platform : ALL_PLATFORMS) {
    if (only && platform != *only) continue;
    SiteManifest entry{platform, manifest_file(site, platform)};
    // exists() sets no code for plain absence, so only that case is skipped; with `only` set, even
    // an absent file goes on to read_manifest.
    std::error_code code;
    // An error other than absence (a folder that cannot be read) is reported.
    if (!only && !std::filesystem::exists(entry.path, code) && !code) continue;
    read_manifest(entry);
    manifests.push_back(std::move(entry));
  }
  return manifests;
}

}  // namespace quellan::site
