// A whole directory tree as text, to tell what a run wrote and where.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quellan::testing {

// Relative path (generic form) -> "dir", "link" or "file SIZE", for everything
// below `root`. Links are listed, never followed.
using TreeListing = std::map<std::string, std::string>;

[[nodiscard]] TreeListing list_tree(const std::filesystem::path& root);

// The entries of `after` that are new or changed since `before`, leaving out
// everything at or below the `allowed` relative paths.
[[nodiscard]] std::vector<std::string> changed_outside(const TreeListing& before,
                                                       const TreeListing& after,
                                                       const std::vector<std::string>& allowed);

}  // namespace quellan::testing
