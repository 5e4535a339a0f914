// Pruning: removing from an install directory what its list does not name.
#pragma once

#include <filesystem>
#include <set>
#include <span>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Local paths of listed files, compared component by component, case-sensitively.
using ExpectedPaths = std::set<std::filesystem::path>;

// The local path of every entry below `dir`, or the first path-safety error.
[[nodiscard]] Result<ExpectedPaths> expected_paths(std::span<const FileEntry> files,
                                                   const std::filesystem::path& dir);

// Removes from `dir`, recursively, every file not in `expected` and every
// directory left empty. Links are removed as files, never followed; `dir`
// itself is never removed.
[[nodiscard]] Result<void> prune_dir(const std::filesystem::path& dir, const ExpectedPaths& expected);

}  // namespace quellan
