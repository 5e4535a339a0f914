// Whether an update fits on the disk, asked before it writes anything.
#pragma once

#include <filesystem>
#include <span>

#include "files/dir_handle.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Every outdated file is written in full beside the file it replaces before
// any is put in place, so the update needs the new size of each (in whole
// blocks of the file system), less what a ".part" left by an earlier run
// already takes. Fails, with nothing written, with "not enough disk space
// in {}: {} bytes needed, {} bytes free" (the install folder `dir_path`),
// or with the operating system's error when the free space cannot be read.
[[nodiscard]] Result<void> check_disk_room(std::span<const WorkItem> work, const DirHandle& dir,
                                           const std::filesystem::path& dir_path);

}  // namespace quellan
