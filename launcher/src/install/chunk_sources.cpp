#include "install/chunk_sources.hpp"

#include <unordered_set>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/file_chunker.hpp"
#include "install/staged_chunks.hpp"

namespace quellan {

Result<NeededChunks> needed_chunks(std::span<const WorkItem> work, const DirHandle& staging) {
  NeededChunks needed;
  std::unordered_set<std::string_view> intact;
  for (const WorkItem& item : work) {
    for (const ChunkRef& chunk : item.entry->chunks) {
      // Checked before the id becomes part of a path, so a manifest can never
      // point the engine at a file outside the staging directory.
      if (!is_chunk_id(chunk.hash)) {
        return EngineError::message("manifest names an invalid chunk id {} in {}",
                                    {chunk.hash, item.entry->path});
      }
      if (intact.contains(chunk.hash) || needed.contains(chunk.hash)) continue;
      if (staged_intact(chunk, staging)) {
        intact.insert(chunk.hash);
      } else {
        needed[chunk.hash] = &chunk;
      }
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
      if (auto staged = stage(staging, found->first, *piece); !staged) return staged;
      needed.erase(found);
    }
  }
  return {};
}

}  // namespace quellan
