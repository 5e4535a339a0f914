// Clearing the way for a file whose place holds something else.
#pragma once

#include <filesystem>

#include "files/dir_handle.hpp"
#include "install/prune.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Clears the way below `dir` (the install folder, at `dir_path`) for the
// item's file when the site turned a folder into a file or a file into a
// folder, or a link took a folder's place: an unlisted file or link where one
// of its folders must go, or a folder holding no listed file where the file
// must go, is removed. Without this such an install could never be updated
// again. Links are removed as entries and never followed; anything listed is
// left alone. The walk takes one step per component of the item's path.
// Fails with the system's error.
[[nodiscard]] Result<void> make_room(const WorkItem& item, const DirHandle& dir,
                                     const std::filesystem::path& dir_path,
                                     const ExpectedPaths& expected);

}  // namespace quellan
