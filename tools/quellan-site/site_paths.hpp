// Where a site's files live on the publisher's disk. A site is a plain
// directory SITE that a static web server serves as the site URL: the launcher
// reads SITE/download/{platform}/manifest.json, its signature
// SITE/download/{platform}/signatures/{manifest hash}.sig and
// SITE/download/chunks/{id}, the same relative locations as on the web
// (patch/src/remote_layout.hpp). Pure functions.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/platform.hpp"

namespace quellan::site {

// Every platform a site may publish a manifest for, in a fixed order.
inline constexpr std::array<Platform, 3> ALL_PLATFORMS = {
    Platform::LinuxX86_64, Platform::WindowsX86_64, Platform::MacOs};

// SITE/download: everything the launcher reads lies below it.
[[nodiscard]] std::filesystem::path download_dir(const std::filesystem::path& site);

// SITE/download/chunks: the one chunk store shared by every platform.
[[nodiscard]] std::filesystem::path chunk_store_dir(const std::filesystem::path& site);

// SITE/download/chunks/{id}. `id` must already be known to be a chunk id
// (is_chunk_id): anything else could name a file outside the store.
[[nodiscard]] std::filesystem::path chunk_file(const std::filesystem::path& site,
                                               std::string_view id);

// SITE/download/{platform}/manifest.json
[[nodiscard]] std::filesystem::path manifest_file(const std::filesystem::path& site,
                                                  Platform platform);

// SITE/download/{platform}/releases: the publisher's copies of the
// platform's earlier manifests (release_history.hpp). Launchers never read it.
[[nodiscard]] std::filesystem::path release_dir(const std::filesystem::path& site,
                                                Platform platform);

// SITE/download/{platform}/signatures: every signature of the platform's
// manifests, each named by the hash of the manifest it signs.
[[nodiscard]] std::filesystem::path signature_dir(const std::filesystem::path& site,
                                                  Platform platform);

// SITE/download/{platform}/signatures/{manifest_hash}.sig, or
// signature_location's failure when `manifest_hash` is not in chunk id form.
[[nodiscard]] Result<std::filesystem::path> signature_file(const std::filesystem::path& site,
                                                           Platform platform,
                                                           std::string_view manifest_hash);

}  // namespace quellan::site
