// Opening the ".part" of every outdated file, before any chunk is written.
#pragma once

#include <deque>
#include <filesystem>
#include <span>

#include "files/dir_handle.hpp"
#include "install/file_assembly.hpp"
#include "install/prune.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// For each item of `work`, in order: clears the way for its file
// (make_room), creates its folders (a link in a folder's place replaced by a
// real folder) and opens its ".part" at the entry's size, resuming one an
// earlier run left (LeftoverPart::Resume), and appends its assembly to
// `files`. Fails with the operating system's error.
[[nodiscard]] Result<void> start_files(std::span<const WorkItem> work, const DirHandle& dir,
                                       const std::filesystem::path& dir_path, const ExpectedPaths& expected,
                                       std::deque<FileAssembly>& files);

}  // namespace quellan
