// Building every outdated file and putting it into place, a batch at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "files/dir_handle.hpp"
#include "install/prune.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// A batch holds at most this many files and, past its first file, this many
// bytes: the ".part" files of a batch all exist at once beside the files
// they replace, so this bounds the extra disk space a run takes.
inline constexpr std::size_t BATCH_FILES = 64;
inline constexpr std::uint64_t BATCH_BYTES = 512u << 20;

// For each batch of `work`, in order: clears the way for each file
// (make_room), assembles the files on several threads, then places them
// (place_files). The first failure ends the run: the failing batch's ".part"
// files are removed, its targets and every later one untouched, the files of
// earlier batches in place. Of several files that fail in one batch, the
// first in `work` order is reported.
[[nodiscard]] Result<void> assemble_in_batches(std::span<const WorkItem> work,
                                               const DirHandle& dir,
                                               const std::filesystem::path& dir_path,
                                               const ExpectedPaths& expected,
                                               const DirHandle& staging);

}  // namespace quellan
