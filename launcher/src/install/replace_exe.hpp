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

}  // namespace quellan
