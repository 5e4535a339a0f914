// Where the chunks of outdated files come from before anything is
// downloaded: the staging directory (left by an earlier run) and the
// outdated local copies themselves.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>

#include "install/survey.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Chunk id -> the chunk, for the chunks no source has supplied yet.
using NeededChunks = std::unordered_map<std::string, const ChunkRef*>;

// The chunks of the work list that are not staged yet. Every id is checked to
// be a plain chunk id before it is joined to `staging`.
[[nodiscard]] Result<NeededChunks> needed_chunks(std::span<const WorkItem> work,
                                                 const std::filesystem::path& staging);

// Stages every needed chunk that the outdated local copies still contain and
// removes it from `needed`. Unreadable local files are skipped.
[[nodiscard]] Result<void> salvage(std::span<const WorkItem> work,
                                   const std::filesystem::path& staging, NeededChunks& needed);

}  // namespace quellan
