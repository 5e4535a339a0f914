// The manifests a site holds, read for checking (verify), for knowing which
// chunks are in use (gc), for signing (sign) and for comparing (diff).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/platform.hpp"

namespace quellan::site {

struct SiteManifest {
  Platform platform = Platform::LinuxX86_64;
  std::filesystem::path path;  // SITE/download/{platform}/manifest.json, or a release copy
  // The file's bytes as read, the ones a signature covers; empty when it
  // could not be read.
  std::vector<std::uint8_t> bytes{};
  // The parsed manifest, or why there is none: "cannot read {path}: ..." or
  // "{path} does not parse: {reader message}".
  Result<Manifest> manifest = EngineError::wrap("not read");
};

// Reads the manifest file `path` of `platform` (the current one or a
// release copy, release_history.hpp).
[[nodiscard]] SiteManifest read_site_manifest(Platform platform, const std::filesystem::path& path);

// Reads the manifest of every platform whose manifest file exists, in a
// fixed platform order; with `only`, just that platform's, whether it exists
// or not (a missing one then comes back as a read failure).
[[nodiscard]] std::vector<SiteManifest> read_site_manifests(const std::filesystem::path& site,
                                                            std::optional<Platform> only);

}  // namespace quellan::site
