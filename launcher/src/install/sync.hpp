// Synchronisation of one install directory with a file list: afterwards the
// directory holds exactly the listed files with exactly their listed content.
//
// Chunks of outdated files come from the staging directory (left by an earlier
// run), are cut from the outdated local copy, or are downloaded; each file is
// then assembled from staged chunks into its ".part" sibling, verified against
// its hash and renamed into place. Unlisted files and empty directories are
// pruned. The first failure ends the call; staged chunks stay for the next run.
#pragma once

#include <filesystem>
#include <set>
#include <span>

#include "patch/src/error.hpp"
#include "install/fetcher.hpp"
#include "install/progress.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Local paths of listed files, compared component by component, case-sensitively.
using ExpectedPaths = std::set<std::filesystem::path>;

[[nodiscard]] Result<void> sync_files(const std::filesystem::path& dir,
                                      const std::filesystem::path& staging,
                                      std::span<const FileEntry> files, const Fetcher& fetcher,
                                      const ProgressSink& progress);

// The local path of every entry below `dir`, or the first path-safety error.
[[nodiscard]] Result<ExpectedPaths> expected_paths(std::span<const FileEntry> files,
                                                   const std::filesystem::path& dir);

// Removes from `dir`, recursively, every file not in `expected` and every
// directory left empty. Links are removed as files, never followed; `dir`
// itself is never removed.
[[nodiscard]] Result<void> prune_dir(const std::filesystem::path& dir, const ExpectedPaths& expected);

}  // namespace quellan
