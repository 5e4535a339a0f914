// One update run: the engine's single entry point.
#pragma once

#include <filesystem>
#include <optional>

#include "patch/src/error.hpp"
#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/progress.hpp"
#include "install/release_trust.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/signature/manifest_signature.hpp"

namespace quellan {

struct FetchedManifest {
  Manifest manifest;
  // Present when the trust required a signature: what it states.
  std::optional<SignedStatement> signature;
};

// The current platform's manifest from the site. Fetch failures come as the
// fetcher makes them; a body that is no manifest fails under "parsing the
// manifest". When `trust` requires a signature, the signature file named by
// the hash of the manifest's exact bytes (signature_location) is fetched too
// and checked on those bytes before they are parsed; a signature that does
// not make them a release fails under "checking the manifest signature"
// (check_manifest_signature).
[[nodiscard]] Result<FetchedManifest> fetch_manifest(const Fetcher& fetcher,
                                                     const ReleaseTrust& trust);

// Brings the site's install to what its manifest describes and returns the
// path of the game's executable. When `dirs.launcher` is present and the
// running executable differs from the manifest's launcher, the launcher is
// replaced and the process restarts instead of returning; with a required
// signature, only when the release was first released at or after the
// trust's launcher floor (an older release updates the game alone), and only when a
// file can be created in the running executable's folder now
// (can_replace_running_executable): a launcher that may not write its own
// folder updates the game alone, without creating its launcher directory.
// The manifest is fetched, and its signature checked, before anything on disk
// is looked at; from then on the run holds the site's lock (lock_site), and
// fails at once with SITE_LOCKED when another run holds it. A signed release
// older than the highest this computer installed from the site (or than the
// trust's oldest_release, without a record) is refused before anything is
// written (release_record.hpp).
[[nodiscard]] Result<std::filesystem::path> perform_update(const InstallDirs& dirs,
                                                           const Fetcher& fetcher,
                                                           const ProgressSink& progress,
                                                           const ReleaseTrust& trust);

}  // namespace quellan
