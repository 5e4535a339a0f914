// The first source of chunks: what an interrupted run left in the ".part"
// files it was writing. Nothing there is trusted by name: each chunk is read
// where the file needs it and kept only when its bytes hash to its id.
#pragma once

#include <deque>

#include "install/chunk_board.hpp"
#include "install/file_assembly.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// For each file from number `first_file` on whose ".part" was resumed
// (PartFile::kept_bytes), marks
// every chunk that the kept bytes hold intact at its place as placed, and
// writes each such chunk to its other places, claiming it on the board.
// Several files are checked at once. Fails only on a write (the operating
// system's error) or on a file that does not hash to its entry; a kept
// byte that cannot be read just means the chunk is taken from elsewhere.
[[nodiscard]] Result<void> take_from_leftover_parts(ChunkBoard& board, std::deque<FileAssembly>& files,
                                                   std::size_t first_file = 0);

}  // namespace quellan
