// The highest release of a site this computer has installed, so that no run
// goes back to an older one: a mirror that replays an old signed release,
// however validly signed, cannot take the game (or the launcher) back.
//
// Kept per site and platform in the site's folder (beside its lock file:
// the data folder for the default site, DATA/sites/KEY for the others) as
// "installed-release-{platform}", one decimal number and a line end,
// written with write_atomic. Only signed runs keep it: an unsigned release
// has no number.
#pragma once

#include <cstdint>
#include <optional>

#include "install/install_dirs.hpp"
#include "install/release_trust.hpp"
#include "patch/src/error.hpp"
#include "patch/src/signature/manifest_signature.hpp"

namespace quellan {

// The recorded release, or nothing when there is no record or it is not one
// number on one line (a damaged record counts as none; the trust's
// oldest_release then stands in for it, never 0).
[[nodiscard]] std::optional<std::uint64_t> read_release_record(const InstallDirs& dirs);

// Refuses a release older than the record (or, without one, than
// `trust.oldest_release`), and records `statement.release` when it is newer.
// Called with the site's lock held, before anything of the release is
// written: once a run has begun to install a release, no older one is
// installed after it. Messages: "the site offers release {}, older than
// release {} installed here before; going back to an older release is
// refused", "the site offers release {}, older than release {}, the oldest
// this launcher installs", and "cannot write {path}" with the OS error.
[[nodiscard]] Result<void> keep_release_floor(const InstallDirs& dirs, const SignedStatement& statement,
                                              const ReleaseTrust& trust);

}  // namespace quellan
