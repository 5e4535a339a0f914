// Synchronisation of one install directory with a file list: afterwards the
// directory holds exactly the listed files with exactly their listed content.
//
// Chunks of outdated files come from the staging directory (left by an earlier
// run), are cut from the outdated local copy, or are downloaded; each file is
// then assembled from staged chunks into its ".part" sibling, verified against
// its hash and renamed into place. Unlisted files and empty directories are
// pruned. The first failure ends the call; staged chunks stay for the next run.
//
// `dir` and `staging` lie below `root` (the data folder). Links on the way to
// `root` are followed once, when the call starts; below it no link is ever
// followed: one in the place of a folder (`dir` itself included) or of a
// listed file is removed as an entry, its target left alone, and replaced by
// a real folder or file. Only regular files are read.
#pragma once

#include <filesystem>
#include <span>

#include "patch/src/error.hpp"
#include "install/fetcher.hpp"
#include "install/progress.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

[[nodiscard]] Result<void> sync_files(const std::filesystem::path& root,
                                      const std::filesystem::path& dir,
                                      const std::filesystem::path& staging,
                                      std::span<const FileEntry> files, const Fetcher& fetcher,
                                      const ProgressSink& progress);

}  // namespace quellan
