// One update run: the engine's single entry point.
#pragma once

#include <filesystem>

#include "patch/src/error.hpp"
#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/progress.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// The current platform's manifest from the site. Fetch failures come as the
// fetcher makes them; a body that is no manifest fails under "parsing the manifest".
[[nodiscard]] Result<Manifest> fetch_manifest(const Fetcher& fetcher);

// Brings the site's install to what its manifest describes and returns the
// path of the game's executable. When `dirs.launcher` is present and the
// running executable differs from the manifest's launcher, the launcher is
// replaced and the process restarts instead of returning. The manifest is
// fetched before anything on disk is looked at; from then on the run holds
// the site's lock (lock_site), and fails at once with SITE_LOCKED when
// another run holds it.
[[nodiscard]] Result<std::filesystem::path> perform_update(const InstallDirs& dirs,
                                                           const Fetcher& fetcher,
                                                           const ProgressSink& progress);

}  // namespace quellan
