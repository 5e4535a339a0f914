#include "install/chunk_sources.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/file_chunker.hpp"
#include "files/thread_pool.hpp"
#include "install/staged_chunks.hpp"

namespace quellan {

namespace {

// Salvage reads, cuts and hashes every byte of the outdated files it looks
// at, so each thread takes a file of its own.
constexpr unsigned SALVAGE_THREADS = 4;

// The needed chunks as the salvage threads share them: the first thread to
// find a chunk claims it and stages it; the others skip it.
class ClaimedChunks {
 public:
  explicit ClaimedChunks(NeededChunks& needed) : needed_(needed) {}

  // The id, taken off the needed list, when the chunk `id` is still needed.
  std::optional<std::string> claim(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto found = needed_.find(id);
    if (found == needed_.end()) return std::nullopt;
    std::string claimed = found->first;
    needed_.erase(found);
    return claimed;
  }

  bool none_left() {
    const std::lock_guard lock(mutex_);
    return needed_.empty();
  }

 private:
  std::mutex mutex_;
  NeededChunks& needed_;
};

}  // namespace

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
  ClaimedChunks claims(needed);
  const auto salvage_file = [&](std::size_t i, unsigned) -> Result<void> {
    if (claims.none_left()) return {};
    auto reader = dir.open_file(work[i].local);
    if (!reader) return {};  // typically: not installed yet
    FileChunker chunker(std::move(reader).value());
    while (!claims.none_left()) {
      auto piece = chunker.next();
      if (!piece || piece->empty()) break;  // an unreadable rest is simply not used
      const std::optional<std::string> id = claims.claim(chunk_id(*piece));
      if (!id) continue;
      if (auto staged = stage(staging, *id, *piece); !staged) return staged;
    }
    return {};
  };
  // A thread the system refused only makes salvage slower: the others (or
  // this thread) read its files too.
  return std::move(share_items(threads_for(SALVAGE_THREADS, work.size()), work.size(), salvage_file).result);
}

}  // namespace quellan
