// The staging directory's chunk files: one file per chunk, named by its id,
// holding its uncompressed bytes. They are written without a flush: a staged
// chunk is only ever a copy, and every file assembled from it is flushed
// itself before it is renamed into place. So a power cut may leave a staged
// chunk holding anything, and one staged by an earlier run is checked before
// it is used; a killed or cut-off run loses at most the time to fetch again.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "files/dir_handle.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Writes one verified chunk under its id (a plain chunk id), without a flush.
[[nodiscard]] Result<void> stage(const DirHandle& staging, const std::string& id,
                                 std::span<const std::uint8_t> bytes);

// Whether `staging` holds a regular file named by the chunk's id with exactly
// its bytes (length and BLAKE3 id checked). Any other file of that name
// (damaged by a power cut, a link, a folder's leftovers) is removed, so the
// chunk is fetched again. The id must already be known to be a chunk id.
[[nodiscard]] bool staged_intact(const ChunkRef& chunk, const DirHandle& staging);

}  // namespace quellan
