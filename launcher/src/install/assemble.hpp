// Building an outdated file from its staged chunks.
#pragma once

#include <filesystem>

#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Builds the item's file from staged chunks into its ".part" sibling, checks
// its hash and renames it into place.
[[nodiscard]] Result<void> assemble(const WorkItem& item, const std::filesystem::path& staging);

}  // namespace quellan
