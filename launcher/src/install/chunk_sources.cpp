#include "install/chunk_sources.hpp"

#include <sys/stat.h>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/file_chunker.hpp"
#include "files/write_atomic.hpp"

namespace quellan {

Result<NeededChunks> needed_chunks(std::span<const WorkItem> work, const DirHandle& staging) {
  NeededChunks needed;
  for (const WorkItem& item : work) {
    for (const ChunkRef& chunk : item.entry->chunks) {
      // Checked before the id becomes part of a path, so a manifest can never
      // point the engine at a file outside the staging directory.
      if (!is_chunk_id(chunk.hash)) {
        return EngineError::message("manifest names an invalid chunk id {} in {}",
                                    {chunk.hash, item.entry->path});
      }
      const auto staged = staging.entry_status(chunk.hash);
      if (staged && S_ISREG(staged->st_mode)) continue;
      needed[chunk.hash] = &chunk;
    }
  }
  return needed;
}

Result<void> salvage(std::span<const WorkItem> work, const DirHandle& dir,
                     const DirHandle& staging, NeededChunks& needed) {
  for (const WorkItem& item : work) {
    if (needed.empty()) return {};
    auto reader = dir.open_file(item.local);
    if (!reader) continue;  // typically: not installed yet
    FileChunker chunker(std::move(reader).value());
    for (;;) {
      auto piece = chunker.next();
      if (!piece || piece->empty()) break;  // an unreadable rest is simply not used
      const auto found = needed.find(chunk_id(*piece));
      if (found == needed.end()) continue;
      if (auto staged = write_atomic(staging, found->first, *piece); !staged) return staged;
      needed.erase(found);
    }
  }
  return {};
}

}  // namespace quellan
