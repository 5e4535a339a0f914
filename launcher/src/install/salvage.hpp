// The second source of chunks: the outdated local copies of the files being
// replaced, which a new release mostly still contains.
#pragma once

#include <deque>
#include <span>

#include "files/dir_handle.hpp"
#include "install/chunk_board.hpp"
#include "install/file_assembly.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Cuts each outdated local file below `dir` by the site's chunk rule, and
// writes every cut whose id the board still needs straight to that chunk's
// places; several files, and stretches of a large file, at once. Stops reading once the board
// needs nothing more. A local file that cannot be read, or is not a regular
// file reached through no link, is skipped (an unreadable rest too). Fails
// on a write (the operating system's error) or on a file that does not
// hash to its entry.
[[nodiscard]] Result<void> salvage(std::span<const WorkItem> work, const DirHandle& dir, ChunkBoard& board,
                                   std::deque<FileAssembly>& files);

}  // namespace quellan
