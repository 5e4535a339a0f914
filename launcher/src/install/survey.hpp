// The survey of a synchronisation: which listed files are not current yet.
//
// It comes in two steps, so that an update can start on what it knows
// before the slower step ends: a first look at every file (no content
// read) finds those that are missing or have another size; the files of
// the right size are then hashed, on several threads, to find those whose
// content differs.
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

// What the first look found, each list in list order.
struct FirstLook {
  // Not current for sure: missing, not a regular file reached through no
  // link, another size, or a program its owner may not run.
  std::vector<WorkItem> outdated;
  // The right size: current when their content hashes to the entry's hash.
  std::vector<WorkItem> to_hash;
};

// Every entry's local path below `dir`, then a look at each file without
// reading it. Fails only on a path that leaves the install folder, before
// any file is looked at.
[[nodiscard]] Result<FirstLook> look_at(std::span<const FileEntry> files, const DirHandle& dir);

// The items of `to_hash` whose content does not hash to their entry's hash
// (or that cannot be read), in order; several files are hashed at once. No
// more than an entry's size (and one byte to notice a file that grows) is
// read.
[[nodiscard]] std::vector<WorkItem> not_matching(std::span<const WorkItem> to_hash, const DirHandle& dir);

// True when `local` below `dir` is a regular file (reached through no link)
// with the entry's size and hash and, for an entry marked executable, its
// owner's execute permission. Any failure to look at or read it just means
// "not current".
[[nodiscard]] bool is_current(const FileEntry& entry, const DirHandle& dir,
                              const std::filesystem::path& local);

// Both steps: the entries of `files` that are not current below `dir`, in
// list order.
[[nodiscard]] Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files,
                                                   const DirHandle& dir);

}  // namespace quellan
