// Where the chunks of outdated files come from before anything is
// downloaded: the staging directory (left by an earlier run) and the
// outdated local copies themselves.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>

#include "files/dir_handle.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Chunk id -> the chunk, for the chunks no source has supplied yet.
using NeededChunks = std::unordered_map<std::string, const ChunkRef*>;

// The chunks of the work list that are not staged yet. A chunk is staged when
// `staging` holds a regular file of its name with exactly its bytes (its
// length and BLAKE3 id checked); any other file of that name (damaged by a
// power cut, a link, anything) is removed and the chunk is needed. Every id
// is checked to be a plain chunk id before it is looked up.
[[nodiscard]] Result<NeededChunks> needed_chunks(std::span<const WorkItem> work,
                                                 const DirHandle& staging);

// Stages every needed chunk that the outdated local copies below `dir` still
// contain and removes it from `needed`, reading several files at once. Local
// files that are unreadable, or not regular files reached through no link,
// are skipped.
[[nodiscard]] Result<void> salvage(std::span<const WorkItem> work, const DirHandle& dir,
                                   const DirHandle& staging, NeededChunks& needed);

}  // namespace quellan
