// Putting a new launcher executable in place of the running one.
#pragma once

#include <filesystem>

#include "patch/src/error.hpp"

namespace quellan {

// Puts the file at `new_file` in place of `running_exe` by a rename within
// running_exe's directory (copying it there first when it lies on another file
// system), executable. Fails with "path has no parent" when running_exe has no
// parent directory, else with the system's error.
[[nodiscard]] Result<void> replace_running_executable(const std::filesystem::path& new_file,
                                                      const std::filesystem::path& running_exe);

}  // namespace quellan
