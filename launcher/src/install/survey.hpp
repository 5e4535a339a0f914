// The survey of a synchronisation: which listed files are not current yet.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "files/dir_handle.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// A listed file that is not current, with its path relative to the install
// folder. The later phases (chunk sources, assembly) work through a list of
// these.
struct WorkItem {
  const FileEntry* entry;
  std::filesystem::path local;
};

// True when `local` below `dir` is a regular file (reached through no link)
// with the entry's size and hash and, for an entry marked executable, its
// owner's execute permission. No more than the entry's size (and one byte to
// notice a file that grows) is read, and anything but a regular file is not
// read at all. Any failure to look at or read it just means "not current".
[[nodiscard]] bool is_current(const FileEntry& entry, const DirHandle& dir,
                              const std::filesystem::path& local);

// The entries of `files` that are not current below `dir`, in list order;
// fails only on a path that leaves the install folder, before any file is
// read. Files are hashed on a few threads at once.
[[nodiscard]] Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files,
                                                   const DirHandle& dir);

}  // namespace quellan
