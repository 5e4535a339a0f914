// Putting every file of a run into place together, once all are complete.
#pragma once

#include <deque>

#include "install/file_assembly.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Commits every file (each a complete, verified ".part") as a group, the way
// a database commits a group of transactions: every file's data is flushed
// first, on several threads so the disk is given all of it at once; then
// each is renamed over its target, in order; then each folder that received
// a file is flushed once. No rename comes before its file's data is on disk,
// so across a power cut every target holds its previous or its complete new
// content. On a failure the files not yet renamed keep their ".part"s.
[[nodiscard]] Result<void> place_files(std::deque<FileAssembly>& files);

}  // namespace quellan
