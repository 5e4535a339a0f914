// Synchronisation of one install directory with a file list: afterwards the
// directory holds exactly the listed files with exactly their listed content.
//
// Each outdated file is written once, chunk by chunk, into its ".part"
// sibling: a chunk comes from a ".part" an earlier run left (checked where it
// lies), is cut from an outdated local copy, or is downloaded, and is written
// straight to every place that needs it. Each ".part" is verified against its
// file's hash; only once every one is complete are they flushed together,
// renamed into place and their folders flushed: no listed file changes before
// the whole update is on disk. Before the first write the update is checked
// to fit on the disk. Unlisted files and empty directories are then pruned,
// and `staging` (where earlier launchers kept chunks) removed. The first
// failure ends the call; the ".part" files stay, and the next run takes every
// chunk in them that is still intact.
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
