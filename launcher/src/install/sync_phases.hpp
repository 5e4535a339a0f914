// The phases of sync_files, one unit each; only sync.cpp and tests use them.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "patch/src/error.hpp"
#include "install/sync.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// A listed file that is not current, with its local path.
struct WorkItem {
  const FileEntry* entry;
  std::filesystem::path local;
};

// Chunk id -> the chunk, for the chunks no source has supplied yet.
using NeededChunks = std::unordered_map<std::string, const ChunkRef*>;

// True when the file at `local` has the entry's size and hash and, for an
// entry marked executable, its owner's execute permission. Any failure to
// look at or read it just means "not current".
[[nodiscard]] bool is_current(const FileEntry& entry, const std::filesystem::path& local);

// The entries of `files` that are not current, in list order; fails only on a
// path that leaves `dir`, before any file is read. Files are hashed on a few
// threads at once.
[[nodiscard]] Result<std::vector<WorkItem>> survey(std::span<const FileEntry> files,
                                                   const std::filesystem::path& dir);

// The chunks of the work list that are not staged yet. Every id is checked to
// be a plain chunk id before it is joined to `staging`.
[[nodiscard]] Result<NeededChunks> needed_chunks(std::span<const WorkItem> work,
                                                 const std::filesystem::path& staging);

// Stages every needed chunk that the outdated local copies still contain and
// removes it from `needed`. Unreadable local files are skipped.
[[nodiscard]] Result<void> salvage(std::span<const WorkItem> work,
                                   const std::filesystem::path& staging, NeededChunks& needed);

// Clears the way for the item's file when the site turned a folder into a
// file or a file into a folder: an unlisted file (or link) where one of its
// folders must go, or a folder holding no listed file where the file must
// go, is removed. Without this such an install could never be updated again.
// Anything listed is left alone. Fails with the system's error.
[[nodiscard]] Result<void> make_room(const WorkItem& item, const ExpectedPaths& expected);

// Builds the item's file from staged chunks into its ".part" sibling, checks
// its hash and renames it into place.
[[nodiscard]] Result<void> assemble(const WorkItem& item, const std::filesystem::path& staging);

}  // namespace quellan
