// Download of the chunks a synchronisation lacks: fetched on DOWNLOAD_THREADS
// threads, decoded, checked against their length and id, and staged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "patch/src/error.hpp"
#include "install/fetcher.hpp"
#include "install/progress.hpp"
#include "files/dir_handle.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

inline constexpr unsigned DOWNLOAD_THREADS = 8;

// The verified content of `chunk` from its payload as fetched: the payload
// decoded, then checked for the chunk's length and id (length first). No
// chunk is ever longer than MAX_CHUNK_SIZE, so decoding never produces more
// than that (plus the one byte that shows an overrun), whatever `size` the
// manifest claims. Fails with the decoder's error, or "chunk {} arrived
// corrupted" for a wrong length or id.
[[nodiscard]] Result<std::vector<std::uint8_t>> decode_chunk(std::span<const std::uint8_t> payload,
                                                             const ChunkRef& chunk);

// Stages every chunk of `chunks` (each hash once) as the file HASH in `staging`,
// holding exactly the chunk's verified bytes. After each staged chunk the
// progress sink gets (bytes done so far, total). Returns once all threads have
// ended: success, or the error of the lowest-numbered thread that failed.
// A failing thread takes no more chunks; the others go on, so everything that
// could be fetched is staged for the next run. When the system cannot
// start all threads, those that did start (or the calling thread) do the
// work, and the call then fails with "failed to start a download thread: {}"
// unless one of them failed first.
[[nodiscard]] Result<void> download_chunks(std::vector<const ChunkRef*> chunks,
                                           const DirHandle& staging,
                                           const Fetcher& fetcher, const ProgressSink& progress,
                                           std::uint64_t total);

}  // namespace quellan
