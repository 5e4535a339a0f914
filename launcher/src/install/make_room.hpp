// Clearing the way for a file whose place holds something else.
#pragma once

#include "install/prune.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Clears the way for the item's file when the site turned a folder into a
// file or a file into a folder: an unlisted file (or link) where one of its
// folders must go, or a folder holding no listed file where the file must
// go, is removed. Without this such an install could never be updated again.
// Anything listed is left alone. Fails with the system's error.
[[nodiscard]] Result<void> make_room(const WorkItem& item, const ExpectedPaths& expected);

}  // namespace quellan
