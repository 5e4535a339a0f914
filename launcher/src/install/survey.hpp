// The survey of a synchronisation: which listed files are not current yet.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// A listed file that is not current, with its local path. The later phases
// (chunk sources, assembly) work through a list of these.
struct WorkItem {
  const FileEntry* entry;
  std::filesystem::path local;
};

// True when the file at `local` has the entry's size and hash and, for an
// entry marked executable, its owner's execute permission. Any failure to
// look at or read it just means "not current".
[[nodiscard]] bool is_current(const FileEntry& entry, const std::filesystem::path& local);

// The entries of `files` that are not current, in list order; fails only on a
// path that leaves `dir`, before any file is read. Files are hashed on a few
// threads at once.
[[nodiscard]] Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files,
                                                   const std::filesystem::path& dir);

}  // namespace quellan
