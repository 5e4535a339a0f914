// Putting a new launcher executable in place of the running one.
#pragma once

#include <filesystem>
#include <string>

#include "files/dir_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Puts the regular file `name` of the open folder `folder` in place of
// `running_exe` by a rename into running_exe's directory (copying it there
// first when it lies on another file system), executable. The new file is
// reached through no link: a link or anything but a regular file there is
// refused, untouched. Fails with "path has no parent" when running_exe has no
// parent directory, else with the system's error.
[[nodiscard]] Result<void> replace_running_executable(const DirHandle& folder, const std::string& name,
                                                      const std::filesystem::path& running_exe);

// Whether replace_running_executable could put a file beside `running_exe`
// now, asked before any launcher update is downloaded. It creates a uniquely
// named empty file in running_exe's folder (exclusively, never through a
// link) and removes it again, so the answer is the system's own: false for a
// folder this process may not write (a launcher a package manager installed
// in a system folder, a read-only file system, also for the superuser), a
// folder that is missing or no folder, a path without a parent, or any other
// failure to create the file.
[[nodiscard]] bool can_replace_running_executable(const std::filesystem::path& running_exe);

}  // namespace quellan
