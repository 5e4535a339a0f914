// One update run at a time per site: two launchers, or a launcher and
// quellan-update, working on the same install folders would write, resume
// and remove each other's ".part" files. A run holds an exclusive lock on
// the file "update.lock" in the site's folder (the one that holds its game
// folder: the data folder itself for the default site,
// DATA/sites/KEY for the others) from before its first write to its end.
//
// A second run does not wait: it fails at once, so that a run never hangs
// silently behind another process that may itself be stalled or stopped,
// and the player or the script learns why. Nothing has been written by then.
//
// The lock file lies beside the game folder, never in it, so it is no game
// content and no synchronisation prunes it. It is never removed: removing it
// while another run waits to open it would let two runs lock two files.
#pragma once

#include <string_view>

#include "files/lock_file.hpp"
#include "install/install_dirs.hpp"

namespace quellan {

inline constexpr std::string_view SITE_LOCK_FILE = "update.lock";

// The message of a run that finds the site's lock held.
inline constexpr std::string_view SITE_LOCKED =
    "another launcher or quellan-update is updating this site; try again once it has finished";

// The folder whose SITE_LOCK_FILE guards `dirs`: the parent of its game folder.
[[nodiscard]] std::filesystem::path site_folder(const InstallDirs& dirs);

// Creates the site's folder when missing and takes its lock without waiting.
// Fails with SITE_LOCKED when another run holds it, and with "cannot lock
// {lock file}" and the reason when the file cannot be made or locked: a link
// in its place, for one, is refused, never followed, and so is a file of
// another user's (see LockFile).
[[nodiscard]] Result<LockFile> lock_site(const InstallDirs& dirs);

}  // namespace quellan
