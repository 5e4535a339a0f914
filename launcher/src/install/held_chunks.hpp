// A source of chunks for files that join a run late (found outdated only by
// hashing): the files already being written hold many of their chunks.
#pragma once

#include <deque>
#include <span>

#include "install/chunk_board.hpp"
#include "install/file_assembly.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// For each held chunk still needed, reads it where it is held, checks it
// against its id and writes it to its places; one that does not read back as
// its id (changed on disk meanwhile) is left for the other sources. Several
// chunks at once. Fails on a write (the operating system's error) or on a
// file that does not hash to its entry.
[[nodiscard]] Result<void> copy_held_chunks(std::span<const HeldChunk> held, ChunkBoard& board,
                                            std::deque<FileAssembly>& files);

}  // namespace quellan
