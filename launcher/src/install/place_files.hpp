// Putting a batch of assembled files into place together.
#pragma once

#include <span>

#include "files/write_atomic.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Commits every writer of the batch (each holding a complete, verified
// ".part" file, created with DirectorySync::Later) as a group, the way a
// database commits a group of transactions: every file's data is flushed
// first, on several threads so the disk is given all of it at once; then
// each is renamed over its target; then each folder that received a file is
// flushed once. No rename comes before its file's data is on disk, so across
// a power cut every target holds its previous or its complete new content.
// On a failure the writers not yet renamed are left to their owner, whose
// dropping them removes their ".part" files.
[[nodiscard]] Result<void> place_files(std::span<AtomicWriter> batch);

}  // namespace quellan
