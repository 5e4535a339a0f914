// Download of the chunks a synchronisation lacks: fetched on DOWNLOAD_THREADS
// threads, decoded, checked against their length and id, and staged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "error.hpp"
#include "install/fetcher.hpp"
#include "install/progress.hpp"
#include "manifest.hpp"

namespace quellan {

inline constexpr unsigned DOWNLOAD_THREADS = 8;

// Stages every chunk of `chunks` (each hash once) as the file staging/HASH,
// holding exactly the chunk's verified bytes. After each staged chunk the
// progress sink gets (bytes done so far, total). Returns once all threads have
// ended: success, or the error of the lowest-numbered thread that failed.
// A failing thread takes no more chunks; the others go on, so everything that
// could be fetched is staged for the next run.
[[nodiscard]] Result<void> download_chunks(std::vector<const ChunkRef*> chunks,
                                           const std::filesystem::path& staging,
                                           const Fetcher& fetcher, const ProgressSink& progress,
                                           std::uint64_t total);

}  // namespace quellan
